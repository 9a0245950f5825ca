#pragma once
// The About box: the program's picture, name, version and credits, and an OK button. It has
// no behaviour besides its layout and F1, which opens help topic 2. Built anew for every
// showing, so it always opens as designed; the picture is decoded each time.

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;

class TAboutBox : public QDialog {
    Q_OBJECT
  public:
    // `app_dir`: the program's folder with a trailing '/', holding "about.jpg" and
    // "Kalvexo.hlp". `parent`: the main window, which the box is centred over.
    explicit TAboutBox(const QString& app_dir, QWidget* parent = nullptr);

    QFrame* Panel1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Comments;
    QLabel* Label2;
    QLabel* Label1;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QPushButton* OKButton;

  private:
    QLabel* AddLabel(const char* name, int left, int top, const QString& text);
    void CondenseToFit();
};
