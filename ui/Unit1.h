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
//   Keyboard1    the keyboard on screen with the finger for the next key and the course's status
//                under it, in KeyboardPanel; made when it is first turned on
//   mnu...Click  the menu commands; the exercises behind them are in core/catalogue.h

#include <QMainWindow>
#include <QRect>

#include <memory>
#include <optional>

#include <QElapsedTimer>

#include "core/course.h"
#include "core/keylayout.h"
#include "core/keystroke.h"
#include "core/owntextplace.h"
#include "core/practice.h"
#include "core/random.h"
#include "platform/linedisplay.h"
#include "ui/PracticeRecorder.h"
#include "ui/SuccessModule.h"

class QAction;
class QLabel;
class QMenu;
class QThread;
class QTimer;
class KeyboardView;
class TOptionForm;
class TLineFontDialog;
class OwnTextFeed;
class SoundPlayer;

class TForm1 : public QMainWindow {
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

    PracticeState& State() { return state_; }
    PracticeRecorder& Recorder() { return history_; }
    // The progress window to show instead of the module's (the tests link the window itself).
    void UseSuccessWindow(ShowSuccessFunction show) { show_success_ = show; }
    // The end of the run the system asks for (a signal, the X server gone): the line at hand
    // is recorded and the history's file closed, but no setting is written, as with "Выход".
    void EndRun();
    bool Building() const { return building_; }
    Language CurrentLanguage() const;
    KeyboardLayout ActiveLayout() const { return layout_; }
    // The face name of the line's font, as the settings keep it. Edit1 draws it with the system's
    // fixed-pitch face when it is not installed.
    const QString& LineFace() const { return line_face_; }
    // Puts `font` on the line: its face name becomes LineFace().
    void SetLineFont(const QFont& font);

    // The keyboard on screen is shown.
    bool KeyboardOn() const { return keyboard_on_; }
    // The course of the active language as it stands (its first stage before it ever ran).
    const CourseState& Course() const { return course_; }
    // The words of the base the course's lines are drawn from at this stage; empty while they
    // are read or when the base has too few.
    const std::vector<std::string>& CourseWordList() const { return course_words_; }
    bool CourseWordsReading() const { return course_scan_ != nullptr; }

    LineDisplay* Edit1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QTimer* Timer1;
    TLineFontDialog* FontDialog1 = nullptr;  // made when first shown
    QWidget* KeyboardPanel = nullptr;        // made when the keyboard is first turned on
    KeyboardView* Keyboard1 = nullptr;
    QLabel* FingerLabel = nullptr;
    QLabel* CourseLabel = nullptr;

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
    // The user's own text (core/owntext.h): a feed is made for a file, its first line starts
    // the exercise, and its place is kept per language.
    void ResumeOwnText();
    OwnTextFeed* MakeOwnTextFeed(const std::string& path, Language language);
    void ReleaseOwnText(OwnTextFeed*& feed);
    void OwnTextFirstLine(OwnTextFeed* feed, const OwnTextLine& line, const TextStamp& stamp);
    void OwnTextNextLine(OwnTextFeed* feed, const OwnTextLine& line);
    void OwnTextEnded(OwnTextFeed* feed);
    void OwnTextFailed(OwnTextFeed* feed, const QString& text);
    void ShowOwnTextLine(const OwnTextLine& line);
    void ShowLine();
    void ResetStatistics();

    // The keyboard on screen.
    void SetKeyboard(bool on);
    void BuildKeyboardPanel();
    // Lights the keys of the next character and marks its place; on every key while shown.
    void RefreshPanel();
    // The course's status and its locked and newest keys, or none while another exercise runs.
    void RefreshCourse();
    // The key pressed for `typed`: the one the key event came from, else the one that types it.
    std::optional<std::size_t> PressedKey(std::optional<std::uint8_t> typed) const;

    // The course.
    void StartCourse();
    void LoadCourse(Language language);
    void MakeCourseLine();
    void CourseKeystroke(Keystroke result);
    void FinishCourseLine();
    void SaveCourse();
    void SayOnceIfCourseNotKept();
    // Reads the words of the base that fit the stage, on a worker; the lines are letter groups
    // until they are there.
    void ReadCourseWords();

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

    bool keyboard_on_ = false;
    bool keyboard_stored_ = false;    // as read from the settings, written back only when changed
    std::uint8_t pressed_evdev_ = 0;  // the key of the event being handled; 0 for none

    bool course_loaded_ = false;  // course_ holds the state of course_language_
    Language course_language_ = Language::Russian;
    CourseState course_;
    bool course_just_opened_ = false;
    bool course_waiting_ = false;      // chosen, its stored state not read yet
    bool course_unkept_told_ = false;  // the user knows its progress is not kept this run
    std::optional<std::size_t> course_newest_key_;
    // The words and the stage they were read for.
    std::vector<std::string> course_words_;
    std::optional<std::pair<Language, int>> course_words_for_;
    QThread* course_scan_ = nullptr;
    bool course_rescan_ = false;
    // The course line at hand: its first key starts the clock; wrong keys counted.
    QElapsedTimer course_clock_;
    std::uint32_t course_errors_ = 0;

    // Where the user stopped in a text of their own, per language, as read at start-up and
    // kept up to date with each line; written with the settings.
    OwnTextPlaces own_places_;
    // The text being typed, and one chosen from the menu that shows nothing yet: the running
    // exercise goes on until its first line comes.
    OwnTextFeed* own_text_ = nullptr;
    OwnTextFeed* opening_text_ = nullptr;
    Language own_language_ = Language::Russian;
    Language opening_language_ = Language::Russian;
    std::string own_path_;
    TextStamp own_stamp_;
};
