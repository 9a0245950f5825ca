/*
 * A small tool window that stays on top, with a percentage bar the caller moves and a label that
 * ShowLabel centres anew for each text.
 */
#include "ui/ProgressUnit.h"

#include <QLabel>
#include <QProgressBar>

TProgressForm::TProgressForm(QWidget* over)
    : QWidget(over,
              Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("ProgressForm"));
    setWindowTitle(QStringLiteral("Процесс пошел..."));
    setFixedSize(329, 75);
    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setGeometry(8, 24, 313, 25);
    Gauge1->setValue(0);
    Gauge1->setFormat(QStringLiteral("%p%"));
    Gauge1->setAlignment(Qt::AlignCenter);
    QPalette palette = Gauge1->palette();
    // Sets the active colour for all colour groups, so the bar looks the same while another window
    // is active.
    palette.setColor(QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    Gauge1->setPalette(palette);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(16, 8);
    if (over) {
        // For 329 by 75 the centre is (164, 37), taken off to get the top left corner.
        move(over->frameGeometry().center() - rect().center());
    }
}

void TProgressForm::ShowLabel(const QString& text) {
    Label1->setText(text);
    // Fitted first, since the centring needs the new text's width.
    Label1->adjustSize();
    Label1->move((frameGeometry().width() - Label1->width()) / 2, Label1->y());
}
