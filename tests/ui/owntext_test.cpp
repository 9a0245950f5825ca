// The user's own text in the main window: the menu command and its dialog, the lines typed one
// after the other, the place kept across a restart, the end of the text and the files that
// cannot be typed.

#include <sys/stat.h>
#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QtTest>

#include "core/catalogue.h"
#include "core/cp1251.h"
#include "core/owntext.h"
#include "core/statistics.h"
#include "platform/text.h"
#include "tests/ui/ui_support.h"
#include "ui/Unit1.h"

using uitest::BoxAnswerer;
using uitest::TypeChar;

namespace {

// Three short paragraphs: each one line, whatever the width of the screen.
const QByteArray kText = "Первая строка.\n\n«Вторая» — строка…\n\nТретья строка.\n";
const QStringList kLines = {"Первая строка.", "\"Вторая\" - строка...", "Третья строка."};

}  // namespace

class OwnTextTest : public uitest::MainWindowCase {
    Q_OBJECT
  private slots:
    void init() {
        ResetFolder();
        CopySyllables();
        uitest::WriteFile(TextPath(), kText);
    }
    void cleanup() { Destroy(); }

    void menuItemFollowsTheWordBuilder() {
        Make();
        const QList<QAction*> items =
            form_->findChild<QMenu*>(QStringLiteral("mnuLESSONS"))->actions();
        const qsizetype at = items.indexOf(form_->mnuLoadFromFile);
        QVERIFY(at >= 0 && at + 1 < items.size());
        QCOMPARE(items[at + 1], form_->mnuTypeOwnText);
        QCOMPARE(form_->mnuTypeOwnText->text(), QStringLiteral("Печатать текст из файла..."));
    }

    // Chosen in the dialog, the text comes line by line as it is typed.
    void typesTheTextLineByLine() {
        Make();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
        QString title;
        uitest::AnswerFileDialog(TextPath(), &title);
        form_->mnuTypeOwnText->trigger();
        QCOMPARE(title, QStringLiteral("Откройте текст для печати"));
        QTRY_COMPARE(form_->Edit1->text(), kLines[0]);
        QCOMPARE(int(form_->State().ExerciseCode), int(kCodeOwnText));
        TypeLine();
        QTRY_COMPARE(form_->Edit1->text(), kLines[1]);
        QCOMPARE(form_->Label1->text(), ToQ(LettersText(std::uint64_t(kLines[0].size()))));
        TypeChar(form_, u'x');  // a wrong key counts as in every exercise
        QCOMPARE(form_->Label2->text(), QStringLiteral("Всего ошибок: 1"));
        QCOMPARE(sounds_.Played().size(), std::size_t(kLines[0].size()) + 1);
        TypeLine();
        QTRY_COMPARE(form_->Edit1->text(), kLines[2]);
        // The place kept is the third line's: closing writes it with the exercise.
        QVERIFY(form_->close());
        const QByteArray ini = uitest::ReadFile(app_ + "Kalvexo.ini");
        QVERIFY2(ini.contains("CodeProcess=12\r\n"), ini.constData());
        QVERIFY2(ini.contains("[OwnText]\r\nRusFile=" + QFile::encodeName(TextPath()) + "\r\n"),
                 ini.constData());
        QVERIFY2(ini.contains("RusOffset=" + QByteArray::number(kText.indexOf("Третья")) + "\r\n"),
                 ini.constData());
        // Started again, typing goes on there.
        Destroy();
        Make();
        QTRY_COMPARE(form_->Edit1->text(), kLines[2]);
        QCOMPARE(int(form_->State().ExerciseCode), int(kCodeOwnText));
    }

    void endOfTheText_data() {
        QTest::addColumn<bool>("again");
        QTest::newRow("OK: from the beginning") << true;
        QTest::newRow("Cancel: the small letters") << false;
    }
    void endOfTheText() {
        QFETCH(bool, again);
        WriteIni(kText.indexOf("Третья"), QFileInfo(TextPath()));
        Make();
        QTRY_COMPARE(form_->Edit1->text(), kLines[2]);
        BoxAnswerer boxes({again ? QMessageBox::Ok : QMessageBox::Cancel});
        TypeLine();
        QTRY_COMPARE(boxes.texts, QStringList{"Текст закончился. Начать сначала?"});
        if (again) {
            QTRY_COMPARE(form_->Edit1->text(), kLines[0]);
            QCOMPARE(int(form_->State().ExerciseCode), int(kCodeOwnText));
            QCOMPARE(form_->Label1->text(), QStringLiteral("Всего букв:  0"));
        } else {
            QTRY_COMPARE(int(form_->State().ExerciseCode), int(kCodeABCsmall));
            QVERIFY(!form_->Edit1->text().isEmpty());
            QVERIFY(form_->close());
            QVERIFY(uitest::ReadFile(app_ + "Kalvexo.ini").contains("RusOffset=0\r\n"));
        }
    }

    // At start-up: a changed text starts from its beginning, a missing one gives the error box
    // and the small letters.
    void startUpWithAChangedOrMissingText_data() {
        QTest::addColumn<QByteArray>("change");  // "" for none, "remove" for the file gone
        QTest::addColumn<QString>("line");       // empty for the small letters
        QTest::newRow("unchanged") << QByteArray() << kLines[1];
        QTest::newRow("shorter") << QByteArray("Иной.\n") << QString("Иной.");
        QTest::newRow("same size, other text")
            << QByteArray(kText).replace("Первая", "Шестая") << QString("Шестая строка.");
        QTest::newRow("gone") << QByteArray("remove") << QString();
    }
    void startUpWithAChangedOrMissingText() {
        QFETCH(QByteArray, change);
        QFETCH(QString, line);
        const QFileInfo before(TextPath());
        WriteIni(kText.indexOf("«"), before);
        if (change == "remove") {
            QVERIFY(QFile::remove(TextPath()));
        } else if (!change.isEmpty()) {
            uitest::WriteFile(TextPath(), change);
            // The same second on a coarse clock still differs in size or nanoseconds.
            QFile file(TextPath());
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(before.lastModified().addSecs(5),
                                     QFileDevice::FileModificationTime));
        }
        BoxAnswerer boxes({QMessageBox::Ok});
        Make();
        if (line.isEmpty()) {
            QTRY_COMPARE(boxes.texts.size(), 1);
            QCOMPARE(boxes.icons, QList<QMessageBox::Icon>{QMessageBox::Critical});
            QVERIFY2(boxes.texts.front().contains(TextPath()), qPrintable(boxes.texts.front()));
            QVERIFY2(boxes.texts.front().contains("Нет такого файла или каталога"),
                     qPrintable(boxes.texts.front()));
            QTRY_COMPARE(int(form_->State().ExerciseCode), int(kCodeABCsmall));
            QVERIFY(!form_->Edit1->text().isEmpty());
        } else {
            QTRY_COMPARE(form_->Edit1->text(), line);
            QVERIFY(boxes.texts.isEmpty());
        }
    }

    // A kept text that is long and holds nothing typeable: the line says at once that it is
    // read, and the search for its first line ends after its limit with a box that says so.
    void aLongTextWithNothingTypeableAtStartUp() {
        QByteArray english;
        while (english.size() < qsizetype(kOwnTextSearchLimit) + (1 << 20)) {
            english += "Only English words in this text, none of them Russian.\n";
        }
        uitest::WriteFile(TextPath(), english);
        WriteIni(0, QFileInfo(TextPath()));
        BoxAnswerer boxes({QMessageBox::Ok});
        Make();
        QCOMPARE(form_->Edit1->text(), QStringLiteral("Читаю текст…"));
        QCOMPARE(int(form_->State().ExerciseCode), int(kCodeOwnText));
        TypeChar(form_, u'Ч');  // keys wait for the text
        QCOMPARE(form_->Label2->text(), QStringLiteral("Всего ошибок: 0"));
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, 60'000);
        QCOMPARE(boxes.texts.front(),
                 QStringLiteral("В 16 МБ файла ") + TextPath() +
                     QStringLiteral(", прочитанных подряд, нет текста, который можно напечатать "
                                    "на русской клавиатуре."));
        QTRY_COMPARE(int(form_->State().ExerciseCode), int(kCodeABCsmall));
    }

    // A file that cannot be typed is reported; the exercise that runs goes on.
    void filesThatCannotBeTyped_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");  // nothing: no such file
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing.txt" << QByteArray()
                                 << "Нет такого файла или каталога";
        QTest::newRow("binary") << "prog.bin"
                                << QByteArray(
                                       "\x7f"
                                       "ELF\0\0\0text",
                                       11)
                                << "нет текста, который можно напечатать на русской клавиатуре";
        QTest::newRow("other alphabet")
            << "english.txt" << QByteArray("Only English words here.\n")
            << "нет текста, который можно напечатать на русской клавиатуре";
    }
    void filesThatCannotBeTyped() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const QString path = app_ + name;
        if (!bytes.isEmpty()) {
            uitest::WriteFile(path, bytes);
        }
        Make();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
        form_->mnuCryptFigures->trigger();
        const QString running = form_->Edit1->text();
        BoxAnswerer boxes({QMessageBox::Ok});
        QString title;
        uitest::AnswerFileDialog(path, &title);
        form_->mnuTypeOwnText->trigger();
        QTRY_COMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts.front().contains(path), qPrintable(boxes.texts.front()));
        QVERIFY2(boxes.texts.front().contains(reason), qPrintable(boxes.texts.front()));
        QCOMPARE(form_->Edit1->text(), running);
        QCOMPARE(int(form_->State().ExerciseCode), int(kCodeFigures));
        TypeChar(form_, running.front());
        QCOMPARE(form_->State().CursorPos, 2);
    }

    // Each language keeps its own place: switching goes on in the other language's text.
    void eachLanguageKeepsItsPlace() {
        const QString english = app_ + "english.txt";
        uitest::WriteFile(english, "One.\n\nTwo.\n");
        Make();
        QString title;
        uitest::AnswerFileDialog(TextPath(), &title);
        form_->mnuTypeOwnText->trigger();
        QTRY_COMPARE(form_->Edit1->text(), kLines[0]);
        TypeLine();
        QTRY_COMPARE(form_->Edit1->text(), kLines[1]);
        form_->mnuLangEng->trigger();
        // English has no text yet: the small letters.
        QCOMPARE(int(form_->State().ExerciseCode), int(kCodeABCsmall));
        uitest::AnswerFileDialog(english, &title);
        form_->mnuTypeOwnText->trigger();
        QTRY_COMPARE(form_->Edit1->text(), QStringLiteral("One."));
        form_->mnuLangRus->trigger();
        QTRY_COMPARE(form_->Edit1->text(), kLines[1]);
        form_->mnuLangEng->trigger();
        QTRY_COMPARE(form_->Edit1->text(), QStringLiteral("One."));
    }

    // A text chosen in one language that has not shown a line yet never comes in the other.
    void aChoiceLeftBehindByALanguageChange() {
        Make();
        QString title;
        uitest::AnswerFileDialog(TextPath(), &title);
        form_->mnuTypeOwnText->trigger();
        form_->mnuLangEng->trigger();
        const QString english = form_->Edit1->text();
        QTest::qWait(300);
        QCOMPARE(form_->Edit1->text(), english);
        QCOMPARE(int(form_->State().ExerciseCode), int(kCodeABCsmall));
    }

  private:
    QString TextPath() const { return app_ + QStringLiteral("книга.txt"); }

    void TypeLine() {
        const QString line = form_->Edit1->text();
        for (QChar c : line) {
            TypeChar(form_, c);
        }
    }

    void WriteIni(qsizetype offset, const QFileInfo& file) {
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(file.filePath()).constData(), &st) == 0);
        const qint64 mtime = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
        uitest::WriteFile(app_ + "Kalvexo.ini",
                          "[User]\r\nCodeProcess=12\r\n[OwnText]\r\nRusFile=" +
                              QFile::encodeName(file.filePath()) +
                              "\r\nRusOffset=" + QByteArray::number(offset) +
                              "\r\nRusSize=" + QByteArray::number(qint64(st.st_size)) +
                              "\r\nRusTime=" + QByteArray::number(mtime) + "\r\n");
    }
};

KALVEXO_TEST_MAIN(OwnTextTest)

#include "owntext_test.moc"
