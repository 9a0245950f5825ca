#pragma once
// The main window: the practice line, the four statistics labels and the menu. It holds the
// practice state and turns each event into calls on core, then shows the result.

#include <QMainWindow>
#include <QRect>

#include <optional>

#include "core/keylayout.h"
#include "core/keystroke.h"
#include "core/practice.h"
#include "core/random.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class TOptionForm;
class TLineFontDialog;
class SoundPlayer;

class TForm1 : public QMainWindow {
    Q_OBJECT
  public:
    TForm1(TOptionForm& options, SoundPlayer& sounds, QWidget* parent = nullptr);

    // Menu commands. Calling one from code runs the command and nothing else.
    void mnuExitClick();
    void mnuCryptABCsmallClick();
    void mnuCryptABCbigClick();
    void mnuCryptVowelClick();
    void mnuCryptFiguresClick();
    void mnuCryptSymbolsClick();
    void mnuLangRusClick();
    void mnuLangEngClick();
    void mnuChooseFontClick();

    // One typed character: its Windows-1251 code, or nothing when the code page lacks it.
    void FormKeyPress(std::optional<std::uint8_t> key);
    void Timer1Timer();

    // Sizes the window and the line for a desktop spanning `desktop`.
    void FitToScreen(const QRect& desktop);
    // The rectangle spanning all screens.
    static QRect DesktopRect();

    PracticeState& State() { return state_; }
    Random& Rng() { return random_; }
    Language CurrentLanguage() const;
    KeyboardLayout ActiveLayout() const { return layout_; }

    QLineEdit* Edit1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QTimer* Timer1;
    TLineFontDialog* FontDialog1;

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
    QAction* mnuLangRus;
    QAction* mnuLangEng;
    QAction* mnuChooseFont;
    QAction* mnuOptions;
    QAction* mnuHelp;
    QAction* mnuAbout;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void FormCreate();
    void ActivateKeyboardLayout();
    void ShowKeystrokeCounts(Keystroke result);
    void MakeNextLine();
    void BuildMenu();
    void BuildControls();
    void ApplyLineColours();
    void ResumeExercise();
    void StartCharExercise(std::uint8_t code);
    void MakeCharLine();
    void ShowLine();
    void ResetStatistics();

    QAction* AddItem(QMenu* menu, const char* name, const QString& caption,
                     void (TForm1::*handler)() = nullptr);

    TOptionForm& options_;
    SoundPlayer& sounds_;
    KeyboardLayout layout_ = KeyboardLayout::Russian;
    QWidget* client_;
    PracticeState state_;
    Random random_;
};
