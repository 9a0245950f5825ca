#pragma once
// The practice line of the benchmarks' stock windows: a disabled, frameless QLineEdit in a 16 pt
// monospace font across the client area, its text darkened as a practice line must be.

#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QPalette>

inline QLineEdit* MakeBareLine(QWidget* client, int width) {
    auto* line = new QLineEdit(client);
    line->setGeometry(0, 16, width, 29);
    line->setFrame(false);
    line->setEnabled(false);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    mono.setFixedPitch(true);
    mono.setPointSize(16);
    line->setFont(mono);
    // Qt greys disabled text out too far to read.
    QPalette palette = line->palette();
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x65, 0x65, 0x65));
    line->setPalette(palette);
    return line;
}
