// The exercise catalogue in the main window: syllables, random words, the restart on a change
// of language, the font recommendation and failures of the word-list files.

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <set>

#include "core/ioerror.h"
#include "core/wordfile.h"
#include "platform/application.h"
#include "platform/sound.h"
#include "platform/text.h"
#include "tests/ui/ui_support.h"
#include "ui/OptionUnit.h"
#include "ui/Unit1.h"

using uitest::BoxAnswerer;
using uitest::TypeChar;

// Triggers the main window's menu actions and types characters, then compares the line in Edit1,
// the counts in the labels and the values of State() with the word files on disk. The syllable
// files and two small word bases are written before Make(), so a test may delete or truncate them
// and the next one still starts from a full set. Where a message box may come up, a BoxAnswerer is
// created before the action that could raise it, and its recorded texts are checked afterwards.
// One test leaves form_ alone and builds its own options and form on the built program's folder.
class ExercisesTest : public uitest::MainWindowCase {
    Q_OBJECT
  private slots:
    // Qt Test runs this before each test function and again before each data row, so no row sees
    // what another one did to the files or the window.
    void init() {
        ResetFolder();
        CopySyllables();
        // The two bases share no word, so a single word is enough to tell which language a line
        // was drawn from.
        WriteBase("BaseRus.dat", {"кот", "дом", "лес"});
        WriteBase("BaseEng.dat", {"cat", "dog", "sun"});
        Make();
    }
    void cleanup() { Destroy(); }

    // "item" is the object name that findChild() looks up, and "file" is the file in Ex/ that
    // every word of the line must come from. The English rows start from the other language.
    void syllableCommands_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("english");
        QTest::newRow("open two") << "mnuSlogTwo"
                                  << "1.dat" << false;
        QTest::newRow("closed three") << "mnuSlogCloseThree"
                                      << "2.dat" << false;
        QTest::newRow("open three") << "mnuSlogOpenThree"
                                    << "3.dat" << false;
        QTest::newRow("open two from English") << "mnuSlogTwo"
                                               << "1.dat" << true;
        QTest::newRow("closed three from English words") << "mnuSlogCloseThree"
                                                         << "2.dat" << true;
    }
    void syllableCommands() {
        QFETCH(QString, item);
        QFETCH(QString, file);
        QFETCH(bool, english);
        // Random words report kCodeWordLine too, so in these rows the code alone would not show
        // that the exercise changed; the language actions and the comparison with the syllable
        // file do.
        if (english) {
            form_->mnuLangEng->trigger();
            form_->mnuTypeRandWords->trigger();
        }
        // A key typed before the command gives the old exercise some input, so position 1 and zero
        // errors below show that the command starts from fresh counts.
        TypeChar(form_, u'5');
        form_->findChild<QAction*>(item)->trigger();
        QVERIFY(form_->mnuLangRus->isChecked());
        QVERIFY(!form_->mnuLangEng->isChecked());
        QCOMPARE(form_->ActiveLayout(), KeyboardLayout::Russian);
        QCOMPARE(int(form_->State().ExerciseCode), int(kCodeWordLine));
        QCOMPARE(form_->State().CursorPos, 1);
        QCOMPARE(form_->Label2->text(), QStringLiteral("Всего ошибок: 0"));
        const QStringList syllables = uitest::ReadRecords(app_ + "Ex/" + file);
        const QStringList words = form_->Edit1->text().split(u' ');
        // Splitting an empty line still gives one empty string, so a line that was never filled
        // has size 1 and stops here.
        QVERIFY(words.size() > 5);
        for (const QString& w : words) {
            QVERIFY2(syllables.contains(w), qPrintable(w));
        }
    }

    void syllablesWithRussianActiveSwitchNothing() {
        form_->SetLineFont(QFont("Some Face"));  // would bring up the recommendation
        // In place before the command, so a box that did come up would be cancelled and recorded
        // instead of blocking the test.
        BoxAnswerer boxes({QMessageBox::Cancel});
        form_->mnuSlogTwo->trigger();
        // Gives a box that is raised from the event loop its chance to appear; without this the
        // check for no boxes could pass too early.
        QCoreApplication::processEvents();
        QVERIFY(boxes.texts.isEmpty());
        QCOMPARE(int(form_->State().ExerciseCode), int(kCodeWordLine));
    }

    void randomWordsOfTheActiveLanguage_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("russian") << false << QStringList{"кот", "дом", "лес"};
        QTest::newRow("english") << true << QStringList{"cat", "dog", "sun"};
    }
    void randomWordsOfTheActiveLanguage() {
        QFETCH(bool, english);
        QFETCH(QStringList, words);
        if (english) {
            form_->mnuLangEng->trigger();
        }
        form_->mnuTypeRandWords->trigger();
        QCOMPARE(int(form_->State().ExerciseCode), int(kCodeWordLine));
        QVERIFY(form_->State().SentenceStart);
        for (const QString& w : form_->Edit1->text().split(u' ')) {
            QVERIFY2(words.contains(w), qPrintable(w));
        }
        // A change of language goes on with the words of the other language.
        if (english) {
            form_->mnuLangRus->trigger();
        } else {
            form_->mnuLangEng->trigger();
        }
        QCOMPARE(int(form_->State().ExerciseCode), int(kCodeWordLine));
        QVERIFY(!words.contains(form_->Edit1->text().split(u' ').front()));
    }

    void shippedBasesGiveRandomWordsWithoutBuildingAnything_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("letters");
        // The lists hold small letters and the hyphen only, and the lookup is case-sensitive, so a
        // capital, a digit or a comma in a word fails the row.
        QTest::newRow("russian") << false << "абвгдеёжзийклмнопрстуфхцчшщъыьэюя-";
        QTest::newRow("english") << true << "abcdefghijklmnopqrstuvwxyz-";
    }
    void shippedBasesGiveRandomWordsWithoutBuildingAnything() {
        QFETCH(bool, english);
        QFETCH(QString, letters);
        // The program's folder as the build lays it out; nothing here writes to it.
        TOptionForm options(QStringLiteral(KALVEXO_APP_DIR "/"));
        // Declared after options, so it is destroyed first and the options outlive the form that
        // was given them.
        TForm1 form(options, sounds_, QStringLiteral(KALVEXO_APP_DIR "/"));
        // Plain words, whatever a local settings file says.
        options.EnsureControls();
        // The line is split at spaces alone, so a comma would stay attached to its word and fail
        // the letter check.
        options.cbComma->setChecked(false);
        if (english) {
            form.mnuLangEng->trigger();
        }
        form.mnuTypeRandWords->trigger();
        QCOMPARE(int(form.State().ExerciseCode), int(kCodeWordLine));
        const QStringList words = form.Edit1->text().split(u' ');
        QVERIFY(words.size() >= 5);
        for (const QString& w : words) {
            // Also rejects the empty string that two spaces in a row would produce.
            QVERIFY2(w.size() >= 3, qPrintable(w));
            for (QChar c : w) {
                QVERIFY2(letters.contains(c), qPrintable(w));
            }
        }
    }

    void aFinishedWordLineIsFollowedByAnother() {
        form_->mnuTypeRandWords->trigger();
        // Kept as a copy, because the last key replaces the text of Edit1 with the next line.
        const QString line = form_->Edit1->text();
        for (QChar c : line) {
            TypeChar(form_, c);
        }
        QCOMPARE(int(form_->State().ExerciseCode), int(kCodeWordLine));
        QCOMPARE(form_->State().CursorPos, 1);
        for (const QString& w : form_->Edit1->text().split(u' ')) {
            QVERIFY2(QStringList({"кот", "дом", "лес"}).contains(w), qPrintable(w));
        }
        // Spaces count as typed characters and the new line does not reset the total: after "кот
        // дом" the label must say 7.
        QCOMPARE(form_->Label1->text(), QStringLiteral("Всего букв: %1").arg(line.size()));
    }

    // The command fails before anything changes: the error box, and the exercise that ran goes
    // on with its own file.
    void missingSyllableFileEndsTheCommandBeforeAnythingChanges_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("running");
        QTest::addColumn<QStringList>("words");  // of the next line; empty for digits
        QTest::newRow("Russian words")
            << false << "mnuTypeRandWords" << QStringList{"кот", "дом", "лес"};
        QTest::newRow("English words")
            << true << "mnuTypeRandWords" << QStringList{"cat", "dog", "sun"};
        // The empty list selects the digit check at the end of the test in place of a word lookup.
        QTest::newRow("English digits") << true << "mnuCryptFigures" << QStringList{};
    }
    void missingSyllableFileEndsTheCommandBeforeAnythingChanges() {
        QFETCH(bool, english);
        QFETCH(QString, running);
        QFETCH(QStringList, words);
        QFile::remove(app_ + "Ex/2.dat");
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
        if (english) {
            form_->mnuLangEng->trigger();
        }
        form_->findChild<QAction*>(running)->trigger();
        // The code and the line are noted before the failing command, to show afterwards that it
        // left both alone.
        const int code = form_->State().ExerciseCode;
        const QString line = form_->Edit1->text();
        BoxAnswerer boxes({QMessageBox::Ok});
        form_->mnuSlogCloseThree->trigger();
        // Compared without waiting: the box has to be shown and answered before trigger() returns.
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts.front().contains(app_ + "Ex/2.dat"), qPrintable(boxes.texts.front()));
        QCOMPARE(form_->mnuLangEng->isChecked(), english);
        QCOMPARE(int(form_->State().ExerciseCode), code);
        QCOMPARE(form_->Edit1->text(), line);
        // Typing the old line to its end makes the exercise fetch another, which shows that it
        // still reads its own source and not the missing file.
        for (QChar c : line) {
            TypeChar(form_, c);
        }
        // Still one box, so fetching the next line raised no second error.
        QCOMPARE(boxes.texts.size(), 1);
        QCOMPARE(form_->State().CursorPos, 1);
        for (const QString& w : form_->Edit1->text().split(u' ')) {
            const bool digits =
                std::all_of(w.begin(), w.end(), [](QChar c) { return c.isDigit(); });
            QVERIFY2(words.isEmpty() ? digits : words.contains(w),
                     qPrintable(form_->Edit1->text()));
        }
    }

    void aWordFileThatFailsMidExerciseLeavesNoLineToType() {
        form_->mnuTypeRandWords->trigger();
        // The line on screen is already loaded, so emptying the base does no harm until the last
        // key calls for a new line.
        QVERIFY(QFile::resize(app_ + "Ex/BaseRus.dat", 0));
        const QString line = form_->Edit1->text();
        BoxAnswerer boxes({QMessageBox::Ok});
        for (QChar c : line) {
            TypeChar(form_, c);  // the error escapes to the application's error box
        }
        // Waits with the event loop running until the box has been recorded, up to the default
        // time limit of the macro.
        QTRY_COMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts.front().contains("BaseRus.dat"), qPrintable(boxes.texts.front()));
        QCOMPARE(form_->Edit1->text(), QString());
        const QString counted = form_->Label1->text();
        // The key that met the failure is counted as well: the total equals the full length of the
        // line.
        QCOMPARE(counted, QStringLiteral("Всего букв: %1").arg(line.size()));
        // With no line to type, a further key must leave the total as it was.
        TypeChar(form_, u'a');
        QCOMPARE(form_->Label1->text(), counted);
    }

    void fontRecommendation_data() {
        QTest::addColumn<QString>("face");
        QTest::addColumn<int>("boxes");
        QTest::newRow("designed face") << "Lucida Console" << 0;
        // The face name is compared exactly, so a difference in case alone is enough to bring up
        // the recommendation.
        QTest::newRow("letter case differs") << "lucida console" << 1;
        QTest::newRow("other face") << "DejaVu Sans Mono" << 1;
    }
    void fontRecommendation() {
        QFETCH(QString, face);
        QFETCH(int, boxes);
        form_->SetLineFont(QFont(face, 16));
        BoxAnswerer answer({QMessageBox::Cancel});
        // Starts the exercise in Russian, so that the switch to English has a running exercise to
        // restart; the expected number of boxes covers both actions.
        form_->mnuCryptVowel->trigger();
        form_->mnuLangEng->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(answer.texts.size(), boxes);
        // In the row that expects no box the recorded lists are empty, and front() must not be
        // called on them.
        if (boxes) {
            // Each line feed + carriage return of the text is one line break on screen.
            QCOMPARE(answer.texts.front(),
                     "По умолчанию, должен использоваться шрифт\n"
                     "\"Lucida Console\". У вас используется по умолчанию на эту программу\n"
                     "шрифт: " +
                         face +
                         ". Не хотите ли выбрать шрифт для\n"
                         "использования его в программе.\n"
                         " Вы можете выбрать шрифтв любое время, выбрав его в "
                         "\"Настройки\\Выбрать шрифт...\"\n"
                         "Я рекомендую вам выбрать \"Lucida Console\", если он конечно\n"
                         "установлен в вашей системе. Если его нет, то выбирайте любой из\n"
                         "предоставленных (методом тыка - какой понравиться).");
            QCOMPARE(answer.icons.front(), QMessageBox::Information);
            QCOMPARE(answer.button_counts.front(), 2);
        }
        // Cancelled or not, the exercise starts again in the new language.
        QCOMPARE(form_->LineFace(), face);
        QCOMPARE(int(form_->State().ExerciseCode), int(kCodeVowels));
        for (QChar c : form_->Edit1->text()) {
            // The space is allowed because it separates the groups; any other character has to be
            // in the English set, so a Russian vowel left from before the switch fails.
            QVERIFY(c == u' ' || QStringLiteral("aeijoquy").contains(c));
        }
    }
};

KALVEXO_TEST_MAIN(ExercisesTest)

#include "exercises_test.moc"
