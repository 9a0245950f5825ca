#pragma once
// The options dialog: sounds, dots and commas in the random-word exercise, and their chance
// after a word. It lives hidden for the whole run and holds the options in force, which the
// main window reads whenever it needs them. It reads its section of the settings file when made,
// builds its controls at the first showing (most runs never open it) and writes the section
// every time it closes; after a change of the punctuation settings it asks the main window to
// start the random-word exercise anew.

#include <QDialog>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TOptionForm : public QDialog {
    Q_OBJECT
  public:
    // `app_dir`: the program's folder with a trailing '/', where the settings file lives.
    explicit TOptionForm(const QString& app_dir, QWidget* parent = nullptr);

    // What the dialog runs to start the random-word exercise anew.
    void SetRandomWordsCommand(std::function<void()> command) {
        random_words_ = std::move(command);
    }
    // What the "Помощь" button runs.
    void SetHelpCommand(std::function<void()> command) { help_ = std::move(command); }

    // The options in force: as read, then as the controls set them.
    bool SoundOn() const { return sound_on_; }
    bool CommaOn() const { return comma_on_; }
    // Builds the controls unless they are built; showing the dialog builds them first.
    void EnsureControls();

    // The chance in percent that a word is followed by a mark; in force as well.
    int CommaPercent = 30;
    bool PercentChanged = false;
    bool CommaCheckedAtShow = false;

    // Null until the controls are built.
    QGroupBox* SoundGroupBox = nullptr;
    QCheckBox* SoundCheckBox = nullptr;
    QPushButton* OKButton = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QCheckBox* cbComma = nullptr;
    QPushButton* btHelp = nullptr;
    QLabel* lblCommaPercents = nullptr;
    QLineEdit* edCommaPercents = nullptr;

    void cbCommaClick();
    void edCommaPercentsChange();
    void btHelpClick();

    void setVisible(bool visible) override;

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildControls();
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormHide();

    const QString app_dir_;
    bool sound_on_ = true;
    bool comma_on_ = false;
    std::function<void()> random_words_;
    std::function<void()> help_;
    bool shown_before_ = false;
};
