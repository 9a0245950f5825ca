#pragma once
// The main window: the practice line, the four statistics labels and the menu. It holds the
// practice state and turns each event into calls on core, then shows the result.
//
// Its parts keep the names the program has always had:
//   Edit1        the practice line; typed characters are checked against it
//   Label1       letters typed since the exercise started
//   Label2       errors
//   Label3       errors in percent of the letters
//   Label4       speed in letters a minute, over the last timer interval
//   Timer1       ticks every five seconds and refreshes Label4
//   FontDialog1  the choice of the line's font
//   Panel1       the keyboard on screen with the finger for the next key and the exercise's status
//                under it (KeyboardPanel); made when it is first turned on
//   mnu...Click  the menu commands; the exercises behind them are in core/catalogue.h
//
// The character, syllable and word lines are run here, by their menu commands. The exercises
// added since (the course, the user's own text, the hard letters) are units of their own behind
// the PracticeExercise interface: the window hands them the finished lines and shows what they
// give.

#include <QMainWindow>
#include <QRect>

#include <memory>
#include <optional>

#include <QElapsedTimer>

#include "core/keylayout.h"
#include "core/keystroke.h"
#include "core/practice.h"
#include "core/random.h"
#include "platform/linedisplay.h"
#include "ui/CourseExercise.h"
#include "ui/HardLettersExercise.h"
#include "ui/OwnTextExercise.h"
#include "ui/PracticeExercise.h"
#include "ui/PracticeRecorder.h"
#include "ui/SuccessModule.h"

class QAction;
class QLabel;
class QMenu;
class QTimer;
class KeyboardPanel;
class TOptionForm;
class TLineFontDialog;
class SoundPlayer;

class TForm1 : public QMainWindow, private ExerciseHost {
    Q_OBJECT
  public:
    // `app_dir`: the program's folder with a trailing '/', where Ex/ and the settings live.
    TForm1(TOptionForm& options, SoundPlayer& sounds, const QString& app_dir,
           QWidget* parent = nullptr);
    ~TForm1() override;

    // Menu commands. Calling one from code runs the command and nothing else; from the menu,
    // most are held off while a word base is built.
    void mnuExitClick();
    void mnuCryptABCsmallClick();
    void mnuCryptABCbigClick();
    void mnuCryptVowelClick();
    void mnuCryptFiguresClick();
    void mnuCryptSymbolsClick();
    void mnuSlogTwoClick();
    void mnuSlogCloseThreeClick();
    void mnuSlogOpenThreeClick();
    void mnuTypeRandWordsClick();
    void mnuHardLettersClick();
    void mnuCourseClick();
    void mnuLoadFromFileClick();
    void mnuTypeOwnTextClick();
    void mnuLangRusClick();
    void mnuLangEngClick();
    void mnuChooseFontClick();
    void mnuOptionsClick();
    void mnuKeyboardClick();
    void mnuProgressClick();
    void mnuHelpClick();
    void mnuAboutClick();

    // One typed character: its Windows-1251 code, or nothing when the code page lacks it.
    void FormKeyPress(std::optional<std::uint8_t> key);
    void Timer1Timer();

    // Sizes the window and the line for a desktop spanning `desktop`.
    void FitToScreen(const QRect& desktop);
    // The rectangle spanning all screens.
    static QRect DesktopRect();

    PracticeState& State() override { return state_; }
    PracticeRecorder& Recorder() override { return history_; }
    // The progress window to show instead of the module's (the tests link the window itself).
    void UseSuccessWindow(ShowSuccessFunction show) { show_success_ = show; }
    // The end of the run the system asks for (a signal, the X server gone): the line at hand
    // is recorded and the history's file closed, but no setting is written, as with "Выход".
    void EndRun();
    bool Building() const { return building_; }
    Language CurrentLanguage() const override;
    KeyboardLayout ActiveLayout() const { return layout_; }
    // The face name of the line's font, as the settings keep it. Edit1 draws it with the system's
    // fixed-pitch face when it is not installed.
    const QString& LineFace() const { return line_face_; }
    // Puts `font` on the line: its face name becomes LineFace().
    void SetLineFont(const QFont& font);

    // The keyboard on screen is shown.
    bool KeyboardOn() const { return keyboard_on_; }
    const CourseExercise& Course() const { return course_; }

    LineDisplay* Edit1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QTimer* Timer1;
    TLineFontDialog* FontDialog1 = nullptr;  // made when first shown
    KeyboardPanel* Panel1 = nullptr;         // made when the keyboard is first turned on

    QAction* mnuExit;
    QAction* mnuCryptABCsmall;
    QAction* mnuCryptABCbig;
    QAction* mnuCryptVowel;
    QAction* mnuCryptFigures;
    QAction* mnuCryptSymbols;
    QAction* mnuSlogTwo;
    QAction* mnuSlogCloseThree;
    QAction* mnuSlogOpenThree;
    QAction* mnuTypeRandWords;
    QAction* mnuLoadFromFile;
    QAction* mnuTypeOwnText;
    QAction* mnuHardLetters;
    QAction* mnuCourse;
    QAction* mnuLangRus;
    QAction* mnuLangEng;
    QAction* mnuChooseFont;
    QAction* mnuOptions;
    QAction* mnuKeyboard;
    QAction* mnuProgress;
    QAction* mnuHelp;
    QAction* mnuAbout;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void FormCreate();
    void ReadUserSection();
    // Runs a command of this window at the boundary of an event: a failure is shown in the
    // error box and ends only that command. False when it failed.
    bool Run(void (TForm1::*command)());
    // Writes the user's settings; false when the file could not be written.
    bool FormClose();
    // The practice history lives beside the settings; it is opened at its first use.
    void LocateHistory();
    void ShowKeystrokeCounts(Keystroke result);
    void MakeNextLine();
    void BuildMenu();
    void BuildControls();
    void ApplyLineColours();
    void ResumeExercise();
    void RecommendLineFont();
    void SwitchLanguage(Language language);
    void SetLanguageMarks(Language language);
    void StartCharExercise(std::uint8_t code);
    void MakeCharLine();
    void MakeWordLine();
    void StartSyllables(std::uint8_t code);
    void OpenWordFile(const QString& path);
    // The exercise of `code` when it is one of those behind the PracticeExercise interface.
    PracticeExercise* ExerciseOf(std::uint8_t code);

    // What the exercises ask of the window.
    Random& Randomness() override { return random_; }
    const QString& AppDir() const override { return app_dir_; }
    QWidget* BoxParent() override { return this; }
    void ShowLine() override;
    void ResetStatistics() override;
    void RefreshStatus() override;
    void FallBack() override;
    bool KeyboardShown() const override { return keyboard_on_; }
    void ShowKeyboard() override { SetKeyboard(true); }

    // The keyboard on screen.
    void SetKeyboard(bool on);
    // Lights the keys of the next character and marks its place; on every key while shown.
    void RefreshPanel();

    // While a word base is built, a menu item's command is held off unless it is one that
    // cannot interfere with the build.
    enum class DuringBuild { HeldOff, Runs };
    QAction* AddItem(QMenu* menu, const char* name, const QString& caption,
                     void (TForm1::*handler)(), DuringBuild during_build = DuringBuild::HeldOff);

    TOptionForm& options_;
    SoundPlayer& sounds_;
    const QString app_dir_;
    // The regional decimal separator, read once at start-up as the labels need it per key.
    const char decimal_separator_;
    // A word-base build is running: commands that would interfere are held off.
    bool building_ = false;
    bool close_after_build_ = false;
    KeyboardLayout layout_ = KeyboardLayout::Russian;
    QWidget* client_;
    QString line_face_;
    PracticeState state_;
    PracticeRecorder history_{this};
    ShowSuccessFunction show_success_ = nullptr;  // loaded at the first "Мои успехи..."

    Random random_;
    // The line at hand: when its keys came and how many were wrong.
    LineMeter line_meter_;
    QElapsedTimer line_clock_;

    bool keyboard_on_ = false;
    bool keyboard_stored_ = false;    // as read from the settings, written back only when changed
    std::uint8_t pressed_evdev_ = 0;  // the key of the event being handled; 0 for none

    CourseExercise course_{*this};
    OwnTextExercise own_text_{*this};
    HardLettersExercise hard_letters_{*this};
};
