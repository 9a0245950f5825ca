// The help window: the shipped help file's sections, the one shared window, the links between
// sections, the Russian error box for a file or section that cannot be shown, and F1 in the
// About box.

#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/application.h"
#include "platform/helpviewer.h"
#include "tests/ui/ui_support.h"
#include "ui/AboutUnit.h"

namespace {

// Sends requests through ShowHelpContents and ShowHelpTopic and reads the outcome from the window
// that HelpWindow returns: its section, its plain text and its place on the screen. That one
// window outlives the tests, since cleanup closes it without deleting it, so a test that needs a
// newly placed window deletes the old one first. The shipped help file serves the tests of content
// and navigation; damaged files, pipes, links and pictures are built in temporary folders. Error
// boxes are answered by a helper that is set up before the request is made.
const QString kAppDir = QStringLiteral(KALVEXO_APP_DIR "/");
// Built from kAppDir, so it must stay below it: constants in one source file are initialised in
// the order they are defined.
const QString kHelpFile = kAppDir + QStringLiteral("Kalvexo.hlp");

// Lets a data row name the contents or a topic in the same int column, by sending kContents to the
// function that takes no section number.
void Request(const QString& help_file, int section) {
    if (section == THelpWindow::kContents) {
        ShowHelpContents(help_file);
    } else {
        ShowHelpTopic(help_file, section);
    }
}

// Needs a help window to exist already, as HelpWindow() is used without a null check.
QString ShownText() {
    return HelpWindow()->Browser()->toPlainText();
}

}  // namespace

// The slots share one help window, so each makes its own request before reading from it and does
// not rely on what an earlier slot left there.
class HelpTest : public QObject {
    Q_OBJECT
  private slots:
    void cleanup() {
        // There may be no window yet, or a test may have deleted it. Closing only hides it, so the
        // next request can use the same object again.
        if (HelpWindow()) {
            HelpWindow()->close();
        }
    }

    void shippedSectionsAreShown_data() {
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QStringList>("mentions");
        // The cast is needed because QtTest checks that the type of each value is exactly the type
        // of its column.
        QTest::newRow("contents") << int(THelpWindow::kContents) << "Калвекс — справка"
                                  << QStringList{"Главное окно", "Настройки", "F1"};
        QTest::newRow("topic 1, main window") << 1 << "Главное окно"
                                              << QStringList{"Всего букв",
                                                             "Всего ошибок",
                                                             "Ошибки в процентах",
                                                             "Скорость",
                                                             "«Выход»",
                                                             "Печать криптограмм",
                                                             "Печатать слоги",
                                                             "Печатать случайные слова",
                                                             "Загрузить слова из файла...",
                                                             "ЙЦУКЕН",
                                                             "QWERTY",
                                                             "Выбор шрифта...",
                                                             "щелчком"};
        QTest::newRow("topic 2, options")
            << 2 << "Настройки"
            << QStringList{"«Звуки»", "«Точки и запятые»", "появления»", "от 1 до 99", "будет 30"};
    }
    void shippedSectionsAreShown() {
        QFETCH(int, section);
        QFETCH(QString, heading);
        QFETCH(QStringList, mentions);
        Request(kHelpFile, section);
        THelpWindow* window = HelpWindow();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Справка — Калвекс"));
        QCOMPARE(window->CurrentSection(), section);
        const QString text = ShownText();
        // Only the first 80 characters go into the failure message, which is enough to show what
        // came in place of the heading.
        QVERIFY2(text.startsWith(heading), qPrintable(text.left(80)));
        for (const QString& mention : mentions) {
            QVERIFY2(text.contains(mention), qPrintable(mention));
        }
        // One section only, and no section markers leaking into it.
        QCOMPARE(text.split(QLatin1Char('\n')).count(heading), 1);
        // Counts the lines that contain the title of the contents: one when the contents are
        // shown, none for a topic. A topic's text with the contents joined to it would give 1
        // where 0 is expected.
        QCOMPARE(text.split(QLatin1Char('\n')).filter(QStringLiteral("Калвекс — справка")).size(),
                 section == THelpWindow::kContents ? 1 : 0);
        QVERIFY(!text.contains(QStringLiteral("topic:")));
    }

    // Two passages that once said what the program does not do: where the files are (the
    // package writes to the user's own folder) and which lines get full stops and commas.
    void passagesSayWhatTheProgramDoes_data() {
        QTest::addColumn<int>("section");
        QTest::addColumn<QString>("passage");  // the paragraph that starts with it
        QTest::addColumn<QStringList>("says");
        // This phrase must be missing from the whole section, while the phrases in `says` must all
        // stand in the one paragraph.
        QTest::addColumn<QString>("never");
        QTest::newRow("where the files are")
            << 1 << "Настройки хранятся в файле Kalvexo.ini"
            << QStringList{"~/.local/share/Kalvexo", "$XDG_DATA_HOME/Kalvexo", "Kalvexo.shared",
                           "/usr/lib/kalvexo", "читается из папки программы"}
            << "Всё лежит в папке программы";
        QTest::newRow("full stops and commas")
            << 2 << "«Точки и запятые» —"
            << QStringList{"«Печатать случайные слова»", "«Печатать слоги»"}
            << "относится к упражнению «Печатать случайные слова»";
    }
    void passagesSayWhatTheProgramDoes() {
        QFETCH(int, section);
        QFETCH(QString, passage);
        QFETCH(QStringList, says);
        QFETCH(QString, never);
        Request(kHelpFile, section);
        const QString text = ShownText();
        QVERIFY(!text.contains(never));
        const qsizetype start = text.indexOf(passage);
        QVERIFY2(start >= 0, qPrintable(passage));
        // The plain text has one line per paragraph, so this cuts from the passage to the next
        // line break. In the last paragraph indexOf gives -1 and the length turns negative, which
        // mid takes as "up to the end".
        const QString paragraph = text.mid(start, text.indexOf(QLatin1Char('\n'), start) - start);
        for (const QString& said : says) {
            // Searches the paragraph and not the full text, so a phrase that occurs elsewhere in
            // the section does not count.
            QVERIFY2(paragraph.contains(said), qPrintable(said + " not in: " + paragraph));
        }
    }

    // The help opens centred over the window that asked for it, and wholly on the screen.
    void opensCentredOverTheAskingWindow_data() {
        QTest::addColumn<QRect>("asking");
        QTest::addColumn<bool>("at_top");  // pushed down to the screen's top edge
        QTest::newRow("in the middle") << QRect(80, 200, 640, 120) << false;
        // The asking window is only 100 high at the very top, so any taller window centred over it
        // would begin above the screen.
        QTest::newRow("at the top edge") << QRect(0, 0, 700, 100) << true;
    }
    void opensCentredOverTheAskingWindow() {
        QFETCH(QRect, asking);
        QFETCH(bool, at_top);
        delete HelpWindow();  // a new window is placed anew
        QWidget main;
        main.setGeometry(asking);
        main.show();
        // ShowHelpTopic is told only a file and a section, so this window is made active first,
        // and the test waits for that, to have it count as the one asking.
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        ShowHelpTopic(kHelpFile, 1);
        THelpWindow* window = HelpWindow();
        QVERIFY(window && window->isVisible());
        const QRect shown = window->frameGeometry();
        const QPoint centre = main.frameGeometry().center();
        // Within the frame's width: before its first showing a window's frame is not known.
        const int top = main.screen()->availableGeometry().top();
        // Allows 8 pixels each way. If the first row's window had no frame, its centre would be
        // (399, 259), so the help's centre could lie from 391 to 407 across and from 251 to 267
        // down. In the top-edge row the help's upper edge is measured in place of its vertical
        // centre.
        QVERIFY2(std::abs(shown.center().x() - centre.x()) <= 8 &&
                     (at_top ? shown.top() >= top && shown.top() <= top + 8
                             : std::abs(shown.center().y() - centre.y()) <= 8),
                 qPrintable(QStringLiteral("help at %1,%2 %3x%4 over %5,%6 %7x%8")
                                .arg(shown.x())
                                .arg(shown.y())
                                .arg(shown.width())
                                .arg(shown.height())
                                .arg(asking.x())
                                .arg(asking.y())
                                .arg(asking.width())
                                .arg(asking.height())));
        // Moved by the user, it stays where it was left.
        window->close();
        // Moved while closed, so the next request has to show it again without centring it a
        // second time.
        window->move(10, 10);
        ShowHelpTopic(kHelpFile, 2);
        QCOMPARE(window->pos(), QPoint(10, 10));
    }

    void oneWindowServesEveryRequest() {
        ShowHelpTopic(kHelpFile, 1);
        THelpWindow* first = HelpWindow();
        QVERIFY(first);
        first->close();
        QVERIFY(!first->isVisible());
        ShowHelpContents(kHelpFile);
        // The same pointer after a close shows that the window was brought back and not built
        // anew.
        QCOMPARE(HelpWindow(), first);
        QVERIFY(first->isVisible());
        ShowHelpTopic(kHelpFile, 2);
        QCOMPARE(HelpWindow(), first);
        QCOMPARE(first->CurrentSection(), 2);
        int windows = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // Adds 1 for each top-level widget that is a help window, hidden ones included. This
            // would find a second window that HelpWindow() does not return.
            windows += qobject_cast<THelpWindow*>(widget) != nullptr;
        }
        QCOMPARE(windows, 1);
    }

    void linksAndButtonsLeadBetweenSections() {
        ShowHelpContents(kHelpFile);
        THelpWindow* window = HelpWindow();
        // The buttons are looked up by object name, so renaming them in the window makes the check
        // below fail.
        auto* back = window->findChild<QPushButton*>(QStringLiteral("HelpBackButton"));
        auto* contents = window->findChild<QPushButton*>(QStringLiteral("HelpContentsButton"));
        QVERIFY(back && contents);

        // Emits the browser's signal directly, which has the effect of a click on a link without
        // having to find the link's place in the text.
        emit window->Browser()->anchorClicked(QUrl(QStringLiteral("topic:2")));
        QCOMPARE(window->CurrentSection(), 2);
        QVERIFY(ShownText().startsWith(QStringLiteral("Настройки")));
        emit window->Browser()->anchorClicked(QUrl(QStringLiteral("topic:1")));
        QCOMPARE(window->CurrentSection(), 1);
        // The path so far is contents, 2, 1, so one step back must give 2.
        back->click();
        QCOMPARE(window->CurrentSection(), 2);
        contents->click();
        QCOMPARE(window->CurrentSection(), int(THelpWindow::kContents));
        // The button is switched off where it would lead to the section already shown.
        QVERIFY(!contents->isEnabled());
        back->click();
        // The first step back undoes the contents button and returns to 2; this one undoes the
        // first link and returns to the contents.
        back->click();
        QCOMPARE(window->CurrentSection(), int(THelpWindow::kContents));
    }

    void unshowableRequestsAreReportedInRussian_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("section");
        QTest::addColumn<QStringList>("expected");  // %1 stands for the help file's path
        const QString cannot = QStringLiteral("Не удалось открыть файл справки «%1»");
        QTest::newRow("missing file")
            << "none" << 1 << QStringList{cannot, "Нет такого файла или каталога"};
        QTest::newRow("a folder") << "folder" << 1 << QStringList{cannot, "Это каталог"};
        QTest::newRow("no permission")
            << "unreadable" << 1 << QStringList{cannot, "Отказано в доступе"};
        // The file exists and can be read here, so the message must name the missing section and
        // not blame the file.
        QTest::newRow("missing topic")
            << "topic 1 only" << 2 << QStringList{"В файле справки «%1» нет раздела 2."};
        QTest::newRow("missing contents") << "topic 1 only" << int(THelpWindow::kContents)
                                          << QStringList{"В файле справки «%1» нет содержания."};
        QTest::newRow("empty file")
            << "empty" << 1 << QStringList{"В файле справки «%1» нет раздела 1."};
        // Opening a pipe for reading normally waits until someone opens it for writing, so a
        // viewer that simply opened the path would hang here.
        QTest::newRow("a pipe with no writer")
            << "fifo" << 1 << QStringList{cannot, "Это не обычный файл"};
        // The device never reaches an end, so reading it whole would not finish. The path itself
        // is a link, so it is the kind of its target that counts.
        QTest::newRow("a link to an endless device")
            << "device" << 1 << QStringList{cannot, "Это не обычный файл"};
    }
    void unshowableRequestsAreReportedInRussian() {
        QFETCH(QString, setup);
        QFETCH(int, section);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("Kalvexo.hlp"));
        // "none" matches no branch, which leaves the path without a file.
        if (setup == "folder") {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Kalvexo.hlp")));
        } else if (setup == "unreadable") {
            // Permission bits do not stop root from reading, so the expected error could not
            // arise.
            if (geteuid() == 0) {
                QSKIP("root reads any file");
            }
            uitest::WriteFile(path, "<!-- topic: 1 -->\n<p>x</p>\n");
            // Leaves write permission only, so even the owner, who runs the test, cannot read the
            // file.
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        } else if (setup == "topic 1 only") {
            // Topic 12 begins with the digit of topic 1 and ends with that of the missing topic 2,
            // so a search that matched only part of the number could show the wrong section.
            uitest::WriteFile(path,
                              "<!-- topic: 1 -->\n<h1>Один</h1>\n<!-- topic: 12 -->\n<p>x</p>\n");
        } else if (setup == "empty") {
            uitest::WriteFile(path, QByteArray());
        } else if (setup == "fifo") {
            QVERIFY2(mkfifo(QFile::encodeName(path).constData(), 0600) == 0, std::strerror(errno));
        } else if (setup == "device") {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        }

        // Once with the help window closed, once with it open on another file's topic: the
        // failed request shows nothing and changes nothing.
        for (const bool open_before : {false, true}) {
            if (open_before) {
                ShowHelpTopic(kHelpFile, 1);
            } else if (HelpWindow()) {
                HelpWindow()->close();
            }
            // Set up before the request so that the box finds its answer as soon as it opens.
            // QTRY_COMPARE then keeps events running until one text has been recorded.
            uitest::BoxAnswerer boxes({QMessageBox::Ok});
            Request(path, section);
            QTRY_COMPARE(boxes.texts.size(), 1);
            QCOMPARE(boxes.icons.front(), QMessageBox::Critical);
            const QString text = boxes.texts.front();
            for (const QString& piece : expected) {
                // Only some pieces contain the marker, and QString::arg prints a warning when
                // there is nothing to replace.
                const QString wanted =
                    piece.contains(QStringLiteral("%1")) ? piece.arg(path) : piece;
                // Passing both strings in one arg call replaces the markers together, so a percent
                // sign in the first string is not taken for a marker of the second.
                QVERIFY2(text.contains(wanted),
                         qPrintable(QStringLiteral("%1\nnot in\n%2").arg(wanted, text)));
            }
            if (open_before) {
                // The window still shows topic 1 of the shipped file. The heading is checked too,
                // since some of the failed requests also ask for section 1 and the number alone
                // would not tell them apart.
                QVERIFY(HelpWindow()->isVisible());
                QCOMPARE(HelpWindow()->CurrentSection(), 1);
                QVERIFY(ShownText().startsWith(QStringLiteral("Главное окно")));
            } else {
                // Run on its own, a row may reach this point with no help window ever created;
                // after other tests there is a hidden one. Both are accepted.
                QVERIFY(!HelpWindow() || !HelpWindow()->isVisible());
            }
        }
    }

    // A help file whose section names pictures everywhere: only regular files of bounded size
    // in the help file's own folder are read; the window shows at once all the same.
    void picturesComeOnlyFromTheHelpFilesFolder_data() {
        QTest::addColumn<QString>("source");  // %1: the help folder, %2: the folder above it
        QTest::addColumn<bool>("read");
        QTest::newRow("beside the help file") << "picture.png" << true;
        QTest::newRow("beside it, as a file address") << "file://%1/picture.png" << true;
        QTest::newRow("beside it, by its full path") << "%1/picture.png" << true;
        QTest::newRow("an endless device") << "/dev/zero" << false;
        QTest::newRow("a device as a file address") << "file:///dev/zero" << false;
        QTest::newRow("a picture in another folder") << "file://%2/outside.png" << false;
        QTest::newRow("up and out of the folder") << "../outside.png" << false;
        // The link itself lies beside the help file, but its target is in the folder above, so
        // judging by the written path alone would let it through.
        QTest::newRow("a link out of the folder") << "link.png" << false;
        QTest::newRow("a folder below") << "below/picture.png" << false;
        QTest::newRow("a pipe with no writer") << "pipe.png" << false;
        QTest::newRow("a picture too large") << "large.png" << false;
        // The address is the machine's own, so the row needs no outside network.
        QTest::newRow("a web address") << "http://127.0.0.1:9/picture.png" << false;
    }
    void picturesComeOnlyFromTheHelpFilesFolder() {
        QFETCH(QString, source);
        QFETCH(bool, read);
        QTemporaryDir top;
        QVERIFY(top.isValid());
        // Resolves links in the temporary folder's own path, so the full paths put into the rows
        // are in their final form.
        const QString above = QDir(top.path()).canonicalPath();
        const QString folder = above + QStringLiteral("/help");
        QVERIFY(QDir(above).mkpath(QStringLiteral("help/below")));
        const QByteArray picture = uitest::ReadFile(kAppDir + QStringLiteral("Kalvexo.png"));
        uitest::WriteFile(folder + QStringLiteral("/picture.png"), picture);
        uitest::WriteFile(folder + QStringLiteral("/below/picture.png"), picture);
        uitest::WriteFile(above + QStringLiteral("/outside.png"), picture);
        QVERIFY(QFile::link(above + QStringLiteral("/outside.png"),
                            folder + QStringLiteral("/link.png")));
        QVERIFY2(
            mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe.png")).constData(), 0600) == 0,
            std::strerror(errno));
        // Padded with zero bytes to exactly one byte over the limit: the picture's size plus
        // (limit + 1 - size) is limit + 1. The picture data at the front is intact, so it is the
        // size that has to rule the file out.
        QByteArray large = picture;
        large.append(QByteArray(kMaxHelpResourceSize + 1 - picture.size(), '\0'));
        uitest::WriteFile(folder + QStringLiteral("/large.png"), large);

        // Uses replace because most rows contain neither marker, which arg would warn about, and
        // one has only the second.
        const QString src = QString(source)
                                .replace(QStringLiteral("%1"), folder)
                                .replace(QStringLiteral("%2"), above);
        const QString help_file = folder + QStringLiteral("/Kalvexo.hlp");
        uitest::WriteFile(help_file, QStringLiteral("<!-- topic: 1 -->\n<h1>Картинка</h1>\n"
                                                    "<p><img src=\"%1\"></p>\n")
                                         .arg(src)
                                         .toUtf8());
        ShowHelpTopic(help_file, 1);
        THelpWindow* window = HelpWindow();
        QVERIFY(window && window->isVisible());
        // The section names the pipe or the device in some rows, so a viewer that waited on such a
        // source would never get as far as this.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->CurrentSection(), 1);
        // Asks the document for the picture under the same address as in the img tag, which gives
        // what the browser has loaded for it.
        const QVariant loaded =
            window->Browser()->document()->resource(QTextDocument::ImageResource, QUrl(src));
        // If the document holds no picture, the cast gives a null image of 0 x 0, which also
        // passes the size check for sources that must not be read.
        const QImage shown = qvariant_cast<QImage>(loaded);
        const QImage expected = QImage::fromData(picture);
        // Guards the comparison: if the shipped picture could not be decoded, two null images
        // could be taken for a match.
        QVERIFY(!expected.isNull());
        if (read) {
            // Images in different pixel formats do not compare equal, so both are brought to one
            // format first.
            QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32),
                     expected.convertToFormat(QImage::Format_ARGB32));
        } else {
            // A blank dot in the picture's place.
            QVERIFY2(shown.width() <= 1 && shown.height() <= 1,
                     qPrintable(QStringLiteral("%1 x %2").arg(shown.width()).arg(shown.height())));
        }
    }

    // The About box runs modally; the help it opens must take input all the same, and the
    // next request from outside a dialog gives an ordinary window again.
    void f1InTheAboutBoxOpensTopic2() {
        TAboutBox box(kAppDir);
        // The starting values here and below are ones the final checks reject, so the test fails
        // if F1 opens nothing.
        int section = -1;
        bool visible = false;
        Qt::WindowModality modality = Qt::NonModal;
        const auto press_f1 = [&] {
            box.activateWindow();
            if (QTest::qWaitForWindowActive(&box)) {
                QTest::keyClick(&box, Qt::Key_F1);
            }
            // Facts about the help are copied while it is open, and it is closed before OK is
            // clicked, so that no second modal window is left over the box.
            if (THelpWindow* help = HelpWindow()) {
                visible = help->isVisible();
                section = help->CurrentSection();
                modality = help->windowModality();
                help->close();
            }
            // Clicked whether or not the help appeared; otherwise the box would stay open and
            // ExecWith would not return.
            box.OKButton->click();
        };
        QCOMPARE(uitest::ExecWith(box, press_f1), int(QDialog::Accepted));
        QVERIFY(visible);
        QCOMPARE(section, 2);
        // A modal box blocks input to ordinary windows, so a help window that was not modal itself
        // would be visible but would not respond.
        QCOMPARE(modality, Qt::ApplicationModal);

        ShowHelpContents(kHelpFile);
        // The same window is used again after the box has gone. Had it stayed modal, it would
        // block the program's other windows while open.
        QCOMPARE(HelpWindow()->windowModality(), Qt::NonModal);
    }
};

KALVEXO_TEST_MAIN(HelpTest)

#include "help_test.moc"
