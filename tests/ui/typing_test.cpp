// Typing into the main window: keystrokes checked against the line, the labels, the sounds,
// the speed timer, the keyboard layout by key position and the language switch.

#include <QAction>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "core/catalogue.h"
#include "platform/application.h"
#include "platform/sound.h"
#include "platform/text.h"
#include "tests/ui/ui_support.h"
#include "ui/OptionUnit.h"
#include "ui/Unit1.h"

using uitest::PressKey;
using uitest::TypeChar;

// Sends key events straight to the main window and reads the result from the line, the labels, the
// practice state and the recorded sounds. TypeChar gives only a character, while PressKey adds a
// hardware code, which lets the window go by key position. The expected character is the one at
// State().CursorPos, counted from 1, in State().CurrentLine. A test that needs a known line must
// therefore set CurrentLine, CursorPos and the text of Edit1 together, or the display and the
// judged line drift apart.
class TypingTest : public uitest::MainWindowCase {
    Q_OBJECT
  private slots:
    // Each test and data row gets a new window with counters at zero, Russian active and an empty
    // sound record, since Make() clears the sounds last. No word lists are written, so the tests
    // keep to exercises that do without them.
    void init() { Make(); }
    void cleanup() { Destroy(); }

    // For a line "abc", the first key leaves "_bc" with the cursor at 2 and the second "__c" with
    // the cursor at 3. The third completes the line, and a new one replaces it with the cursor
    // back at 1.
    void wholeLineTurnsToUnderscoresAndANewLineFollows() {
        const QString line = form_->Edit1->text();
        QVERIFY(!line.isEmpty());
        for (int i = 0; i < line.size(); ++i) {
            TypeChar(form_, line[i]);
            // After the last character there is no row of underscores to see, because the next
            // line is already in place.
            if (i + 1 < line.size()) {
                QCOMPARE(form_->Edit1->text(), QString(i + 1, u'_') + line.mid(i + 1));
                QCOMPARE(form_->State().CursorPos, i + 2);
            }
        }
        const QString next = form_->Edit1->text();
        QVERIFY(!next.isEmpty());
        QVERIFY(!next.startsWith(u'_'));
        QCOMPARE(form_->State().CursorPos, 1);
        QCOMPARE(form_->Label1->text(), QStringLiteral("Всего букв: %1").arg(line.size()));
        QCOMPARE(form_->Label2->text(), QStringLiteral("Всего ошибок: 0"));
        // Without errors the text is a plain "0%"; the two decimals appear only once there is an
        // error to count.
        QCOMPARE(form_->Label3->text(), QStringLiteral("Ошибки в процентах: 0%"));
        QCOMPARE(sounds_.Played(), std::vector<Sound>(line.size(), Sound::Click));

        // The counters run on over the next line.
        TypeChar(form_, next[0]);
        QCOMPARE(form_->Label1->text(), QStringLiteral("Всего букв: %1").arg(line.size() + 1));
    }

    // Each row has to differ from the first character of the line, or the key would count as
    // correct. The capital does so because the exercise's line is in small letters.
    void wrongKeysCountAndMoveNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("enter") << QStringLiteral("\r");
        QTest::newRow("backspace") << QStringLiteral("\b");
        QTest::newRow("digit") << QStringLiteral("5");
        QTest::newRow("capital") << QStringLiteral("Ж");
        QTest::newRow("outside the code page") << QStringLiteral("é");
    }
    // The key is sent twice to show that the cursor stays put: two keys, two errors, and the same
    // character still expected.
    void wrongKeysCountAndMoveNothing() {
        QFETCH(QString, text);
        const QString line = form_->Edit1->text();
        TypeChar(form_, text[0]);
        TypeChar(form_, text[0]);
        QCOMPARE(form_->Edit1->text(), line);
        QCOMPARE(form_->State().CursorPos, 1);
        QCOMPARE(form_->Label1->text(), QStringLiteral("Всего букв: 2"));
        QCOMPARE(form_->Label2->text(), QStringLiteral("Всего ошибок: 2"));
        // The regional separator of this test's settings is a comma.
        QCOMPARE(form_->Label3->text(), QStringLiteral("Ошибки в процентах: 100,00%"));
        QCOMPARE(sounds_.Played(), std::vector<Sound>(2, Sound::Error));
    }

    // The percentage is errors over all keys: one wrong and one right give 1 of 2, so 50,00%, and
    // another right one gives 1 of 3, so 33,33%.
    void percentageFallsAsCorrectKeysFollow() {
        const QString line = form_->Edit1->text();
        TypeChar(form_, u'5');
        TypeChar(form_, line[0]);
        QCOMPARE(form_->Label3->text(), QStringLiteral("Ошибки в процентах: 50,00%"));
        TypeChar(form_, line[1]);
        QCOMPARE(form_->Label3->text(), QStringLiteral("Ошибки в процентах: 33,33%"));
        QCOMPARE(form_->Label2->text(), QStringLiteral("Всего ошибок: 1"));
    }

    // Each key sounds as it is judged, in the order the keys come.
    void soundsFollowTheKeysInTheirOrder() {
        const QString line = form_->Edit1->text();
        TypeChar(form_, line[0]);
        TypeChar(form_, u'5');
        TypeChar(form_, line[1]);
        // The extra parentheses keep the commas of the list from splitting the macro's arguments.
        QCOMPARE(sounds_.Played(), (std::vector<Sound>{Sound::Click, Sound::Error, Sound::Click}));
    }

    // Muting affects only the sound: both silent keys are still counted. After switching back on,
    // the record holds just the third key's error, so nothing silenced is played later.
    void soundSwitchIsReadAtEveryKeystroke() {
        const QString line = form_->Edit1->text();
        // The check box is reached through the options form, so its controls have to exist before
        // the next line uses it.
        options_->EnsureControls();
        options_->SoundCheckBox->setChecked(false);
        TypeChar(form_, line[0]);
        TypeChar(form_, u'5');
        QVERIFY(sounds_.Played().empty());
        QCOMPARE(form_->Label1->text(), QStringLiteral("Всего букв: 2"));
        options_->SoundCheckBox->setChecked(true);
        TypeChar(form_, u'5');
        QCOMPARE(sounds_.Played(), std::vector<Sound>{Sound::Error});
    }

    // The character class is emptied along with the line, so there is nothing to build a new line
    // from. The label keeps its two spaces before the 0, which shows that neither key was counted.
    void emptyLineIgnoresKeys() {
        form_->State().ActiveCharClass = CharClass();
        form_->State().CurrentLine.clear();
        form_->State().CursorPos = 1;
        form_->Edit1->clear();
        TypeChar(form_, u'a');
        TypeChar(form_, u'\r');
        QCOMPARE(form_->Label1->text(), QStringLiteral("Всего букв:  0"));
        QCOMPARE(form_->Label2->text(), QStringLiteral("Всего ошибок: 0"));
        QVERIFY(sounds_.Played().empty());
    }

    // systemText is what a US desktop reports for the key, and expected is what the window must
    // make of the same key while Russian is active. The two differ in every row, so taking the
    // system's text would fail.
    void russianLayoutByKeyPosition_data() {
        QTest::addColumn<quint32>("scanCode");
        QTest::addColumn<QString>("systemText");
        QTest::addColumn<int>("shift");
        QTest::addColumn<QString>("expected");
        // Codes are evdev + 8, as X and Wayland deliver them; the desktop's layout is US.
        QTest::newRow("A gives ф") << 38u << "a" << 0 << "ф";
        QTest::newRow("Q gives й") << 24u << "q" << 0 << "й";
        QTest::newRow("grave gives ё") << 49u << "`" << 0 << "ё";
        QTest::newRow("shift 3 gives №") << 12u << "#" << 1 << "№";
        QTest::newRow("slash gives full stop") << 61u << "/" << 0 << ".";
        QTest::newRow("shift Z gives Я") << 52u << "Z" << 1 << "Я";
    }
    void russianLayoutByKeyPosition() {
        QFETCH(quint32, scanCode);
        QFETCH(QString, systemText);
        QFETCH(int, shift);
        QFETCH(QString, expected);
        QCOMPARE(form_->ActiveLayout(), KeyboardLayout::Russian);
        PracticeState& state = form_->State();
        // The trailing x keeps the line unfinished: after one correct key "_x" remains to be
        // compared, where a line of one character would be replaced at once.
        state.CurrentLine = FromQ(expected + "x");
        state.CursorPos = 1;
        form_->Edit1->setText(ToQ(state.CurrentLine));
        PressKey(form_, scanCode, systemText, shift ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(form_->Edit1->text(), QStringLiteral("_x"));
        QCOMPARE(form_->Label2->text(), QStringLiteral("Всего ошибок: 0"));
    }

    // The last argument is the native modifier state, 2 being the Lock bit in X. Caps Lock alone
    // gives the capital Ф, and Shift with Caps Lock turns it back to the small ф, so both keys
    // match.
    void capsLockGivesCapitals() {
        PracticeState& state = form_->State();
        state.CurrentLine = FromQ(QStringLiteral("Ффx"));
        state.CursorPos = 1;
        form_->Edit1->setText(ToQ(state.CurrentLine));
        PressKey(form_, 38, "A", Qt::NoModifier, 2);
        PressKey(form_, 38, "a", Qt::ShiftModifier, 2);
        QCOMPARE(form_->Edit1->text(), QStringLiteral("__x"));
    }

    // Control, Alt and a press without text must not reach the counters. The label still has its
    // starting form with two spaces, so they were not even counted as errors.
    void commandsAndBareModifiersAreNoKeystrokes() {
        const QString line = form_->Edit1->text();
        PressKey(form_, 38, "\x01", Qt::ControlModifier);
        PressKey(form_, 38, "a", Qt::AltModifier);
        PressKey(form_, 50, "", Qt::ShiftModifier);  // left Shift alone
        QCOMPARE(form_->Edit1->text(), line);
        QCOMPARE(form_->Label1->text(), QStringLiteral("Всего букв:  0"));
    }

    // Each tick multiplies the correct keys since the last one by 12, so ten give 120. A wrong key
    // cancels the right one before it, as in "rw", but takes nothing from one that follows, as in
    // "wr".
    void speedIsSampledAtEveryTick_data() {
        QTest::addColumn<QString>("keys");  // r: a right key, w: a wrong one
        QTest::addColumn<QString>("speed");
        QTest::newRow("ten right") << "rrrrrrrrrr"
                                   << "120";
        QTest::newRow("wrong then right") << "wr"
                                          << "12";
        QTest::newRow("right then wrong") << "rw"
                                          << "0";
        QTest::newRow("nothing typed") << ""
                                       << "0";
    }
    void speedIsSampledAtEveryTick() {
        QFETCH(QString, keys);
        QFETCH(QString, speed);
        PracticeState& state = form_->State();
        // Twenty characters outlast the longest row of ten keys, so no new line comes in during
        // the sample.
        state.CurrentLine = std::string(20, 'a');
        state.CursorPos = 1;
        form_->Edit1->setText(ToQ(state.CurrentLine));
        for (QChar k : keys) {
            // Any character other than a serves as the wrong key, because the whole line consists
            // of a.
            TypeChar(form_, k == u'r' ? u'a' : u'b');
        }
        // Called directly instead of waiting for the timer, so the result does not depend on real
        // time.
        form_->Timer1Timer();
        QCOMPARE(form_->Label4->text(), QStringLiteral("Скорость: %1 символов в мин.").arg(speed));
        QCOMPARE(state.SpeedCount, 0);
        // The first tick set SpeedCount back to 0, so a second one without keys in between has to
        // show 0.
        form_->Timer1Timer();
        QCOMPARE(form_->Label4->text(), QStringLiteral("Скорость: 0 символов в мин."));
    }

    // The exercise code survives the switch while its character class follows the language: vowels
    // stay vowels, Russian to English and back. The wrong key beforehand gives the statistics
    // something to lose.
    void switchingLanguageRestartsTheExerciseWithZeroedStatistics() {
        form_->mnuCryptVowel->trigger();
        TypeChar(form_, u'5');
        form_->mnuLangEng->trigger();
        QVERIFY(!form_->mnuLangRus->isChecked());
        QVERIFY(form_->mnuLangEng->isChecked());
        QCOMPARE(form_->ActiveLayout(), KeyboardLayout::English);
        QCOMPARE(int(form_->State().ExerciseCode), int(kCodeVowels));
        QVERIFY(form_->State().ActiveCharClass == EngVowels);
        QCOMPARE(form_->Label2->text(), QStringLiteral("Всего ошибок: 0"));
        for (QChar c : form_->Edit1->text()) {
            QVERIFY(c == u' ' || QStringLiteral("aeijoquy").contains(c));
        }
        // With English active, a key gives its US character.
        PracticeState& state = form_->State();
        state.CurrentLine = "ax";
        state.CursorPos = 1;
        form_->Edit1->setText("ax");
        // The system's text is ф, yet the line expects a: the key position has to win over the
        // text, as it does in Russian.
        PressKey(form_, 38, "ф");
        QCOMPARE(form_->Edit1->text(), QStringLiteral("_x"));

        form_->mnuLangRus->trigger();
        QVERIFY(form_->mnuLangRus->isChecked());
        QVERIFY(!form_->mnuLangEng->isChecked());
        QVERIFY(form_->State().ActiveCharClass == RusVowels);
    }

    void choosingTheActiveLanguageDoesNothing_data() {
        QTest::addColumn<bool>("english");
        QTest::newRow("russian") << false;
        QTest::newRow("english") << true;
    }
    // The wrong key is what reveals a restart, which would set the error count back to 0 and could
    // bring a new line.
    void choosingTheActiveLanguageDoesNothing() {
        QFETCH(bool, english);
        if (english) {
            form_->mnuLangEng->trigger();
        }
        QAction* active = english ? form_->mnuLangEng : form_->mnuLangRus;
        // Read after the switch to English, because switching itself starts a new line.
        const QString line = form_->Edit1->text();
        TypeChar(form_, u'5');
        // Triggering a checkable action can flip its mark, so both marks are checked again below.
        active->trigger();
        QCOMPARE(form_->Edit1->text(), line);
        QCOMPARE(form_->Label2->text(), QStringLiteral("Всего ошибок: 1"));
        QCOMPARE(form_->mnuLangRus->isChecked(), !english);
        QCOMPARE(form_->mnuLangEng->isChecked(), english);
    }

    void chosenFontChangesOnlyTheLooksOfTheLine_data() {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("ok") << true;
        QTest::newRow("cancel") << false;
    }
    void chosenFontChangesOnlyTheLooksOfTheLine() {
        QFETCH(bool, confirm);
        const QString line = form_->Edit1->text();
        const QFont before = form_->Edit1->font();
        QString chosen;
        // Must be set up before the trigger, which blocks while the dialog is open. The dialog is
        // taken as a plain QDialog and its controls are found by object name.
        uitest::WithModal<QDialog>([&](QDialog* dialog) {
            auto* families = dialog->findChild<QListWidget*>("FamilyList");
            QVERIFY(families && families->count() > 0);
            families->setCurrentRow(families->count() - 1);
            chosen = families->currentItem()->text();
            dialog->findChild<QPushButton*>(confirm ? "OkButton" : "CancelButton")->click();
        });
        form_->mnuChooseFont->trigger();
        // Stays empty if the callback never reached the list, so a dialog that did not open fails
        // here.
        QVERIFY(!chosen.isEmpty());
        if (confirm) {
            QCOMPARE(form_->LineFace(), chosen);
            // Only the face is taken over; the size of the line stays at 16 points.
            QCOMPARE(form_->Edit1->font().pointSize(), 16);
        } else {
            QCOMPARE(form_->Edit1->font(), before);
        }
        QCOMPARE(form_->Edit1->text(), line);
        QCOMPARE(form_->State().CursorPos, 1);
    }
};

// Has its own main because the environment must be set before Application is built: Qt takes up
// the locale while creating the application object.
int main(int argc, char** argv) {
    // Regional settings with a decimal comma.
    qunsetenv("LC_ALL");
    // LC_ALL is removed first because it would override this variable. The expected texts such as
    // "33,33%" depend on the comma.
    qputenv("LC_NUMERIC", "ru_RU.UTF-8");
    Application app(argc, argv);
    TypingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "typing_test.moc"
