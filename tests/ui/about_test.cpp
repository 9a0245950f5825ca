// The JPEG decoder, the About box and the program's icon.

#include <sys/stat.h>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "platform/application.h"
#include "platform/jpeg.h"
#include "platform/programicon.h"
#include "tests/ui/ui_support.h"
#include "ui/AboutUnit.h"

namespace {

// The macro must expand to a string literal, since it is joined to "/" at compile time. The slash
// matters because file names are appended to this path directly.
const QString kAppDir = QStringLiteral(KALVEXO_APP_DIR "/");
const QString kPicture = kAppDir + QStringLiteral("about.jpg");

// The largest difference of one colour channel between two pictures of the same size.
int LargestDifference(const QImage& a, const QImage& b) {
    // Stays 0 for equal pictures. The loops run over the bounds of `a`, so `b` must be at least as
    // large, or pixel() would be asked for points outside it.
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            // pixel() gives 8-bit channels whatever format the image stores, so pictures of
            // different formats can be compared.
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // Alpha is left out. A red of 10 against 14 and a blue of 200 against 190 raise the
            // result to 10, the larger of the two distances.
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

// A grey JPEG of `width` x `height`, baseline when `scans` is 1, else progressive in that many
// scans (2 to 64): the DC scan, then the 63 AC coefficients in bands of about equal width.
QByteArray MakeJpeg(int width, int height, int scans) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    // The error manager has to be in place before jpeg_create_compress, which can already report
    // through it. libjpeg's standard handler ends the process on a fatal error, so a wrong
    // parameter here stops the whole test program and not just one row.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    // A null pointer and a zero size tell jpeg_mem_dest to allocate the buffer itself and enlarge
    // it as needed. The buffer then belongs to this function, which frees it at the end.
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    jpeg_mem_dest(&cinfo, &out, &out_size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    // Needs the colour space set above, and has to run before the scan script is installed,
    // because it resets the script to none.
    jpeg_set_defaults(&cinfo);
    // Declared outside the block below because cinfo keeps only a pointer to the script, which
    // must stay valid until compression has finished.
    std::vector<jpeg_scan_info> script;
    if (scans > 1) {
        // The fields are the component count, the component indices, the first and last
        // coefficient, and two precision shifts. Zero shifts send the coefficients at full
        // precision in one go.
        script.push_back({1, {0}, 0, 0, 0, 0});
        const int bands = scans - 1;
        for (int band = 0; band < bands; ++band) {
            // Each band begins one past the end of the band before, so the coefficients 1 to 63
            // are covered without a gap or overlap. For 10 scans there are 9 bands of 7: 1-7,
            // 8-14, up to 57-63. For 64 scans each band is one coefficient; more scans would
            // produce bands that end before they begin.
            script.push_back({1, {0}, 1 + band * 63 / bands, (band + 1) * 63 / bands, 0, 0});
        }
        cinfo.scan_info = script.data();
        cinfo.num_scans = static_cast<int>(script.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width));
    // jpeg_write_scanlines advances next_scanline itself, so the loop needs no counter of its own.
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < width; ++x) {
            // A diagonal gradient: the pixel at (x, y) is (x + y) modulo 256. The decoding test
            // computes the same value to check what comes back.
            row[static_cast<std::size_t>(x)] =
                static_cast<JSAMPLE>((x + static_cast<int>(cinfo.next_scanline)) % 256);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Flushes the last data and sets `out` and `out_size` to their final values, so both are read
    // only after this call.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // QByteArray copies the bytes, which is why the buffer can be freed right after. Destroying
    // the compressor does not free it.
    QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<qsizetype>(out_size));
    std::free(out);
    return bytes;
}

}  // namespace

class AboutTest : public QObject {
    Q_OBJECT
  private slots:
    void shippedPictureDecodesAsTheReferenceDecoderSeesIt() {
        const QImage picture = LoadJpeg(kPicture);
        QCOMPARE(picture.size(), QSize(113, 88));
        // Qt's own JPEG reader as the reference: rows in their order, channels in theirs.
        QImage reference;
        // The format is named so that a missing plugin gives a failed load. The size check above
        // has already run by then, so it counts even where the comparison is skipped.
        if (!reference.load(kPicture, "JPEG")) {
            QSKIP("Qt's JPEG reader is not installed");
        }
        const int difference = LargestDifference(picture, reference);
        // Two correct decoders may round the inverse transform and the colour conversion
        // differently, so a few levels per channel are allowed.
        QVERIFY2(difference <= 6, qPrintable(QString::number(difference)));
    }

    // The name picks the kind of damage in the test below. "missing" has no branch there, so
    // nothing is written at the path.
    void brokenPicturesGiveAnEmptyImage_data() {
        QTest::addColumn<QString>("case_name");
        QTest::newRow("missing file") << "missing";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("cut in half") << "half";
        QTest::newRow("end marker cut off") << "no-eoi";
        QTest::newRow("header only") << "header";
        QTest::newRow("garbage bytes") << "garbage";
        QTest::newRow("PNG named .jpg") << "png";
        QTest::newRow("a folder") << "folder";
    }
    void brokenPicturesGiveAnEmptyImage() {
        QFETCH(QString, case_name);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("about.jpg"));
        const QByteArray good = uitest::ReadFile(kPicture);
        // Makes sure the picture ends with the end-of-image marker, so that cutting two bytes in
        // the "no-eoi" case removes that marker and nothing else.
        QVERIFY(good.endsWith("\xFF\xD9"));
        if (case_name == "empty") {
            uitest::WriteFile(path, QByteArray());
        } else if (case_name == "half") {
            uitest::WriteFile(path, good.left(good.size() / 2));
        } else if (case_name == "no-eoi") {
            uitest::WriteFile(path, good.left(good.size() - 2));
        } else if (case_name == "header") {
            // FF DA opens the scan data, so what is left has the size and the tables but no
            // pixels.
            uitest::WriteFile(path, good.left(good.indexOf("\xFF\xDA")));  // up to the scan
        } else if (case_name == "garbage") {
            QByteArray garbage(4096, '\0');
            for (int i = 0; i < garbage.size(); ++i) {
                // The values run from 0 to 250, so the byte FF, with which every JPEG marker
                // begins, does not occur. The formula gives the same bytes on each run.
                garbage[i] = static_cast<char>((i * 7919 + 13) % 251);
            }
            uitest::WriteFile(path, garbage);
        } else if (case_name == "png") {
            const QByteArray png = uitest::ReadFile(kAppDir + QStringLiteral("Kalvexo.png"));
            // Confirms that a real PNG is being written, so that this row fails the decoder by its
            // format and not by being empty.
            QVERIFY(png.startsWith("\x89PNG"));
            uitest::WriteFile(path, png);
        } else if (case_name == "folder") {
            // Opening a folder for reading can succeed on Unix and fail only at the first read,
            // which is a different path from a missing file.
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("about.jpg")));
        }
        const QImage picture = LoadJpeg(path);
        QVERIFY2(picture.isNull(),
                 qPrintable(QStringLiteral("%1 x %2").arg(picture.width()).arg(picture.height())));
    }

    // Pictures past the size or scan limits are refused whole; those just within decode.
    void picturesWithinTheLimitsOnly_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("scans");
        QTest::addColumn<bool>("decodes");
        // The limits come from the decoder's own constants, so these rows move along when a limit
        // is changed.
        QTest::newRow("largest square") << kMaxJpegSide << kMaxJpegSide << 1 << true;
        QTest::newRow("one column too wide") << kMaxJpegSide + 1 << 8 << 1 << false;
        QTest::newRow("one row too high") << 8 << kMaxJpegSide + 1 << 1 << false;
        // At four bytes a pixel this picture would take 256 MiB once decoded, although its
        // compressed form is far smaller.
        QTest::newRow("8192 square") << 8192 << 8192 << 1 << false;
        QTest::newRow("ordinary progressive") << 64 << 48 << 10 << true;
        QTest::newRow("scans at the limit") << 64 << 48 << kMaxJpegScans << true;
        // MakeJpeg can write 64 scans at most, so this row requires kMaxJpegScans to be 63 or
        // less. The picture is small, which leaves the scan count as the only reason to refuse it.
        QTest::newRow("one scan too many") << 64 << 48 << kMaxJpegScans + 1 << false;
        QTest::newRow("64 scans") << 64 << 48 << 64 << false;
    }
    void picturesWithinTheLimitsOnly() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, scans);
        QFETCH(bool, decodes);
        const QImage picture = DecodeJpeg(MakeJpeg(width, height, scans));
        QCOMPARE(picture.isNull(), !decodes);
        if (decodes) {
            // For 64 x 48 the point below is (32, 16), drawn as 48, and 40 to 56 passes.
            // Compression blurs the jump from 255 back to 0, so a changed size limit should not
            // bring the point close to that jump.
            QCOMPARE(picture.size(), QSize(width, height));
            // The gradient the generator drew, give or take the compression.
            QVERIFY2(std::abs(qGray(picture.pixel(width / 2, height / 3)) -
                              (width / 2 + height / 3) % 256) <= 8,
                     qPrintable(QString::number(qGray(picture.pixel(width / 2, height / 3)))));
        }
    }

    void boxIsLaidOutAsDesigned() {
        TAboutBox box(kAppDir);
        QCOMPARE(box.windowTitle(), QStringLiteral("О программе..."));
        // Equal minimum and maximum sizes are what keep the user from resizing the box.
        QCOMPARE(box.minimumSize(), QSize(314, 289));
        QCOMPARE(box.maximumSize(), QSize(314, 289));
        const Qt::WindowFlags flags = box.windowFlags();
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        // family() returns the name that was asked for, not the font found for it, so this passes
        // on machines without the font.
        QCOMPARE(box.font().family(), QStringLiteral("MS Sans Serif"));
        // pixelSize() is -1 for a font set in points, so this also shows that the size was given
        // in pixels and does not depend on the screen's resolution.
        QCOMPARE(box.font().pixelSize(), 11);

        // Geometry is relative to the parent, so the numbers that follow mean something only once
        // the parent is known.
        QCOMPARE(box.Panel1->parentWidget(), &box);
        QCOMPARE(box.Panel1->geometry(), QRect(8, 8, 297, 241));
        QCOMPARE(box.Panel1->frameShape(), QFrame::Box);
        QCOMPARE(box.Panel1->frameShadow(), QFrame::Sunken);

        QCOMPARE(box.ProgramIcon->parentWidget(), box.Panel1);
        QCOMPARE(box.ProgramIcon->geometry(), QRect(8, 8, 113, 88));
        // The pixmap has the same size as the place for it, so the picture is shown unscaled.
        QCOMPARE(box.ProgramIcon->pixmap().size(), QSize(113, 88));

        QCOMPARE(box.OKButton->parentWidget(), &box);
        QCOMPARE(box.OKButton->geometry(), QRect(120, 256, 75, 25));
        QCOMPARE(box.OKButton->text(), QStringLiteral("OK"));
        QVERIFY(box.OKButton->isDefault());
    }

    void labelsStandAtTheirPlacesWithTheirTexts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<QString>("text");  // a pattern
        QTest::newRow("ProductName")
            << "ProductName" << QPoint(126, 16) << "^Имя продукта: Калвекс$";
        // The pattern fixes only the form, three numbers and a dotted date, so a new release needs
        // no change here.
        QTest::newRow("Version") << "Version" << QPoint(126, 46)
                                 << R"(^Версия \d+\.\d+\.\d+ от \d\d\.\d\d\.\d{4}$)";
        QTest::newRow("Comments") << "Comments" << QPoint(8, 127) << "^Комментарии:$";
        QTest::newRow("Label2") << "Label2" << QPoint(16, 144)
                                << "^Общий обьем занимаемой памяти \\(RAM\\) ~ 2,6 Мб$";
        QTest::newRow("Label1") << "Label1" << QPoint(16, 160)
                                << "^Данная версия была проверена на соседях$";
        // Without anchors it is enough that the word appears somewhere in the label. The row name
        // differs from the object name, which is the second value.
        QTest::newRow("licence") << "Label3" << QPoint(16, 176) << "GPL";
        QTest::newRow("word bases") << "Label4" << QPoint(16, 192) << "Debian fortunes";
    }
    void labelsStandAtTheirPlacesWithTheirTexts() {
        QFETCH(QString, name);
        QFETCH(QPoint, place);
        QFETCH(QString, text);
        TAboutBox box(kAppDir);
        // Looks the label up by its object name at any depth, so each label must carry the name
        // given in the table.
        auto* label = box.findChild<QLabel*>(name);
        QVERIFY(label);
        QCOMPARE(label->parentWidget(), box.Panel1);
        QCOMPARE(label->pos(), place);
        QVERIFY2(QRegularExpression(text).match(label->text()).hasMatch(),
                 qPrintable(label->text()));
        // Sized to its text: all of it shows, inside the panel's bevel.
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()));
        QVERIFY(label->height() >= label->fontMetrics().height());
        // right() is the last column the label covers. In a panel 297 wide the last column is 296
        // and belongs to the bevel, so the label may reach 295 at most.
        QVERIFY2(label->geometry().right() < box.Panel1->width() - 1,
                 qPrintable(QString::number(label->geometry().right())));
    }

    // The box comes up without its picture, at once, whatever is in the picture's place.
    void unusablePictureLeavesItsPlaceEmpty_data() {
        QTest::addColumn<QString>("case_name");
        QTest::newRow("missing") << "missing";
        QTest::newRow("8192 square") << "large";
        QTest::newRow("too many scans") << "scans";
        QTest::newRow("a pipe with no writer") << "fifo";
    }
    void unusablePictureLeavesItsPlaceEmpty() {
        QFETCH(QString, case_name);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("about.jpg"));
        if (case_name == "large") {
            uitest::WriteFile(path, MakeJpeg(8192, 8192, 1));
        } else if (case_name == "scans") {
            // The picture has exactly the size the box expects, so the scan count alone is the
            // reason for refusing it.
            uitest::WriteFile(path, MakeJpeg(113, 88, kMaxJpegScans + 1));
        } else if (case_name == "fifo") {
            // Opening a pipe for reading normally waits until someone opens it for writing. Nobody
            // does here, so a plain open would hang the constructor instead of failing.
            QVERIFY2(mkfifo(QFile::encodeName(path).constData(), 0600) == 0, std::strerror(errno));
        }
        TAboutBox box(dir.path() + QLatin1Char('/'));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QVERIFY(box.ProgramIcon->pixmap().isNull());
        // The place keeps its size without a picture, so the rest of the layout does not move.
        QCOMPARE(box.ProgramIcon->geometry(), QRect(8, 8, 113, 88));
        QVERIFY(box.OKButton->isVisible());
    }

    void boxIsCentredOverTheMainWindow() {
        QWidget main_window;
        // The main window is lower than the box, 140 against 289, so a centred box sticks out
        // above and below it. Only the centres can be compared.
        main_window.setGeometry(120, 90, 800, 140);
        main_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main_window));
        TAboutBox box(kAppDir, &main_window);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QPoint offset = box.frameGeometry().center() - main_window.frameGeometry().center();
        // Frames of odd and even size have centres that round differently, so two pixels over both
        // axes together are allowed.
        QVERIFY2(offset.manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1, %2").arg(offset.x()).arg(offset.y())));
    }

    void okAndEnterCloseTheBoxWithAccepted_data() {
        QTest::addColumn<bool>("by_enter");
        QTest::newRow("OK clicked") << false;
        QTest::newRow("Enter pressed") << true;
    }
    void okAndEnterCloseTheBoxWithAccepted() {
        QFETCH(bool, by_enter);
        TAboutBox box(kAppDir);
        // Set by the callback, it proves that the box was open and was closed by the action under
        // test.
        bool answered = false;
        QCOMPARE(uitest::ExecWith(box,
                                  [&] {
                                      answered = true;
                                      if (by_enter) {
                                          // The key goes to the box and not to the button, so it
                                          // closes the box only through the default-button
                                          // handling.
                                          QTest::keyClick(&box, Qt::Key_Return);
                                      } else {
                                          box.OKButton->click();
                                      }
                                  }),
                 int(QDialog::Accepted));
        QVERIFY(answered);
    }

    void programIconIsThe32PixelPicture() {
        const QIcon icon = ProgramIcon(kAppDir);
        QVERIFY(!icon.isNull());
        // Looks at the sizes the icon really holds; asking for a 32-pixel pixmap could return one
        // scaled from another size.
        QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
        // A folder without the picture must give a null icon, which callers can test for.
        QTemporaryDir dir;
        QVERIFY(ProgramIcon(dir.path() + QLatin1Char('/')).isNull());
    }
};

// The test class has Q_OBJECT in a .cpp file, so the moc output has to be included after it, at
// the end, for its slots to be found.
KALVEXO_TEST_MAIN(AboutTest)

#include "about_test.moc"
