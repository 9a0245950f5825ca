#pragma once
// The progress window of a word-base build: which pass runs and how far it has come. It has
// no behaviour of its own; the main window makes one for each build and fills it in.

#include <QWidget>

class QLabel;
class QProgressBar;

class TProgressForm : public QWidget {
    Q_OBJECT
  public:
    explicit TProgressForm(QWidget* over);

    // Shows `text` in Label1, centred in the window.
    void ShowLabel(const QString& text);

    QProgressBar* Gauge1;
    QLabel* Label1;
};
