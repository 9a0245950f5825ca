// The JPEG decoder, the About box and the program's icon.

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "platform/application.h"
#include "platform/jpeg.h"
#include "platform/programicon.h"
#include "tests/ui/ui_support.h"
#include "ui/AboutUnit.h"

namespace {

const QString kAppDir = QStringLiteral(KALVEXO_APP_DIR "/");
const QString kPicture = kAppDir + QStringLiteral("about.jpg");

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("cannot read %s: %s", qPrintable(path), qPrintable(file.errorString()));
    }
    return file.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s: %s", qPrintable(path), qPrintable(file.errorString()));
    }
}

// The largest difference of one colour channel between two pictures of the same size.
int LargestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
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
        if (!reference.load(kPicture, "JPEG")) {
            QSKIP("Qt's JPEG reader is not installed");
        }
        const int difference = LargestDifference(picture, reference);
        QVERIFY2(difference <= 6, qPrintable(QString::number(difference)));
    }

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
        const QByteArray good = ReadAll(kPicture);
        QVERIFY(good.endsWith("\xFF\xD9"));
        if (case_name == "empty") {
            WriteAll(path, QByteArray());
        } else if (case_name == "half") {
            WriteAll(path, good.left(good.size() / 2));
        } else if (case_name == "no-eoi") {
            WriteAll(path, good.left(good.size() - 2));
        } else if (case_name == "header") {
            WriteAll(path, good.left(good.indexOf("\xFF\xDA")));  // up to the scan
        } else if (case_name == "garbage") {
            QByteArray garbage(4096, '\0');
            for (int i = 0; i < garbage.size(); ++i) {
                garbage[i] = static_cast<char>((i * 7919 + 13) % 251);
            }
            WriteAll(path, garbage);
        } else if (case_name == "png") {
            WriteAll(path, ReadAll(kAppDir + QStringLiteral("Kalvexo.png")));
        } else if (case_name == "folder") {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("about.jpg")));
        }
        const QImage picture = LoadJpeg(path);
        QVERIFY2(picture.isNull(),
                 qPrintable(QStringLiteral("%1 x %2").arg(picture.width()).arg(picture.height())));
    }

    void boxIsLaidOutAsDesigned() {
        TAboutBox box(kAppDir);
        QCOMPARE(box.windowTitle(), QStringLiteral("О программе..."));
        QCOMPARE(box.minimumSize(), QSize(314, 289));
        QCOMPARE(box.maximumSize(), QSize(314, 289));
        const Qt::WindowFlags flags = box.windowFlags();
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QCOMPARE(box.font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(box.font().pixelSize(), 11);

        QCOMPARE(box.Panel1->parentWidget(), &box);
        QCOMPARE(box.Panel1->geometry(), QRect(8, 8, 297, 241));
        QCOMPARE(box.Panel1->frameShape(), QFrame::Box);
        QCOMPARE(box.Panel1->frameShadow(), QFrame::Sunken);

        QCOMPARE(box.ProgramIcon->parentWidget(), box.Panel1);
        QCOMPARE(box.ProgramIcon->geometry(), QRect(8, 8, 113, 88));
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
        QTest::newRow("Version") << "Version" << QPoint(126, 46)
                                 << R"(^Версия \d+\.\d+\.\d+ от \d\d\.\d\d\.\d{4}$)";
        QTest::newRow("Comments") << "Comments" << QPoint(8, 127) << "^Комментарии:$";
        QTest::newRow("Label2") << "Label2" << QPoint(16, 144)
                                << "^Общий обьем занимаемой памяти \\(RAM\\) ~ 2,6 Мб$";
        QTest::newRow("Label1") << "Label1" << QPoint(16, 160)
                                << "^Данная версия была проверена на соседях$";
        QTest::newRow("licence") << "Label3" << QPoint(16, 176) << "GPL";
        QTest::newRow("word bases") << "Label4" << QPoint(16, 192) << "Debian fortunes";
    }
    void labelsStandAtTheirPlacesWithTheirTexts() {
        QFETCH(QString, name);
        QFETCH(QPoint, place);
        QFETCH(QString, text);
        TAboutBox box(kAppDir);
        auto* label = box.findChild<QLabel*>(name);
        QVERIFY(label);
        QCOMPARE(label->parentWidget(), box.Panel1);
        QCOMPARE(label->pos(), place);
        QVERIFY2(QRegularExpression(text).match(label->text()).hasMatch(),
                 qPrintable(label->text()));
        // Sized to its text: all of it shows, inside the panel's bevel.
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()));
        QVERIFY(label->height() >= label->fontMetrics().height());
        QVERIFY2(label->geometry().right() < box.Panel1->width() - 1,
                 qPrintable(QString::number(label->geometry().right())));
    }

    void missingPictureLeavesItsPlaceEmpty() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        TAboutBox box(dir.path() + QLatin1Char('/'));
        QVERIFY(box.ProgramIcon->pixmap().isNull());
        QCOMPARE(box.ProgramIcon->geometry(), QRect(8, 8, 113, 88));
    }

    void boxIsCentredOverTheMainWindow() {
        QWidget main_window;
        main_window.setGeometry(120, 90, 800, 140);
        main_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main_window));
        TAboutBox box(kAppDir, &main_window);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QPoint offset = box.frameGeometry().center() - main_window.frameGeometry().center();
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
        bool answered = false;
        QTimer::singleShot(0, &box, [&] {
            answered = true;
            if (by_enter) {
                QTest::keyClick(&box, Qt::Key_Return);
            } else {
                box.OKButton->click();
            }
        });
        QTimer::singleShot(5000, &box, &QDialog::reject);  // a way out if neither works
        QCOMPARE(box.exec(), int(QDialog::Accepted));
        QVERIFY(answered);
    }

    void programIconIsThe32PixelPicture() {
        const QIcon icon = ProgramIcon(kAppDir);
        QVERIFY(!icon.isNull());
        QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
        QTemporaryDir dir;
        QVERIFY(ProgramIcon(dir.path() + QLatin1Char('/')).isNull());
    }
};

KALVEXO_TEST_MAIN(AboutTest)

#include "about_test.moc"
