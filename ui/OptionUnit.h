#pragma once
// The options dialog: sounds and punctuation. It lives hidden for the whole run; the main
// window reads its switches whenever they are needed.

#include <QDialog>

class QCheckBox;

class TOptionForm : public QDialog {
    Q_OBJECT
  public:
    explicit TOptionForm(QWidget* parent = nullptr);

    QCheckBox* SoundCheckBox;
    QCheckBox* cbComma;
};
