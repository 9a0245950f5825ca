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
//   mnu...Click  the menu commands; the exercises behind them are in core/catalogue.h

#include <QMainWindow>
#include <QRect>

#include <optional>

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
class QTimer;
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
    void mnuLoadFromFileClick();
    void mnuTypeOwnTextClick();
    void mnuLangRusClick();
    void mnuLangEngClick();
    void mnuChooseFontClick();
    void mnuOptionsClick();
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
    bool Building() const { return building_; }
    Language CurrentLanguage() const;
    KeyboardLayout ActiveLayout() const { return layout_; }
    // The face name of the line's font, as the settings keep it. Edit1 draws it with the system's
    // fixed-pitch face when it is not installed.
    const QString& LineFace() const { return line_face_; }
    // Puts `font` on the line: its face name becomes LineFace().
    void SetLineFont(const QFont& font);

    LineDisplay* Edit1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QTimer* Timer1;
    TLineFontDialog* FontDialog1 = nullptr;  // made when first shown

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
    QAction* mnuLangRus;
    QAction* mnuLangEng;
    QAction* mnuChooseFont;
    QAction* mnuOptions;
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
