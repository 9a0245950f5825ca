#pragma once
// The options dialog: sounds, dots and commas in the random-word exercise, and their chance
// after a word. It lives hidden for the whole run; its check boxes are the options themselves,
// read by the main window whenever they are needed. It reads its section of the settings file
// when made and writes it every time it closes; after a change of the punctuation settings it
// asks the main window to start the random-word exercise anew.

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

    // The chance in percent that a word is followed by a mark.
    int CommaPercent = 30;
    bool PercentChanged = false;
    bool CommaCheckedAtShow = false;

    QGroupBox* SoundGroupBox;
    QCheckBox* SoundCheckBox;
    QPushButton* OKButton;
    QGroupBox* GroupBox2;
    QCheckBox* cbComma;
    QPushButton* btHelp;
    QLabel* lblCommaPercents;
    QLineEdit* edCommaPercents;

    void cbCommaClick();
    void edCommaPercentsChange();
    void btHelpClick();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormHide();

    const QString app_dir_;
    std::function<void()> random_words_;
    std::function<void()> help_;
    bool shown_before_ = false;
};
