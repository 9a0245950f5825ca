#pragma once
// The yardstick for the keystroke benchmark: a stock Qt Widgets window that does what the main
// window does with a key, in the plainest way Qt offers. A menu bar, a disabled QLineEdit in a
// 16 pt monospace font holding the practice line and four QLabels; a key is read by its position
// (the same table lookup as the program's), a right one turns its character into '_' and sets
// the line's whole text again, and both kinds set the labels' texts. A finished line is followed
// by a new one of small letters, drawn as the program draws them.

#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>

#include <array>

#include "bench/bare_line.h"
#include "core/catalogue.h"
#include "core/charline.h"
#include "core/keylayout.h"
#include "core/practice.h"
#include "core/random.h"
#include "platform/text.h"

class BareTypingWindow : public QMainWindow {
  public:
    explicit BareTypingWindow(int line_width) {
        setWindowTitle(QStringLiteral("BareTypingWindow"));
        for (const char* title : {"&Файл", "&Упражнения", "&Настройки", "&Помощь"}) {
            menuBar()->addMenu(QString::fromUtf8(title))->addAction(QStringLiteral("…"));
        }
        auto* client = new QWidget(this);
        client->setFixedSize(1016, 88);
        setCentralWidget(client);
        line = MakeBareLine(client, 1016);
        for (int i = 0; i < 4; ++i) {
            labels[i] = new QLabel(client);
            labels[i]->setGeometry(8 + 176 * i, 64, 170, 16);
        }
        state.LineWidth = line_width;
        state.ActiveCharClass = CharClassFor(kCodeABCsmall, Language::Russian);
        NewLine();
        ShowLabels();
    }

    PracticeState state;
    QLineEdit* line;
    std::array<QLabel*, 4> labels{};

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        const KeyModifiers mods{.shift = event->modifiers().testFlag(Qt::ShiftModifier)};
        const auto typed = LayoutChar(KeyboardLayout::Russian, event->nativeScanCode(), mods);
        if (!typed || state.CursorPos < 1) {
            return;
        }
        ++state.LetterCount;
        auto& expected = state.CurrentLine[static_cast<std::size_t>(state.CursorPos - 1)];
        if (static_cast<unsigned char>(expected) == *typed) {
            expected = '_';
            ++state.CursorPos;
            if (state.CursorPos > static_cast<int>(state.CurrentLine.size())) {
                NewLine();
            } else {
                line->setText(ToQ(state.CurrentLine));
            }
        } else {
            ++state.ErrorCount;
        }
        ShowLabels();
    }

  private:
    void NewLine() {
        MakeCharLine(state, random_);
        line->setText(ToQ(state.CurrentLine));
    }
    void ShowLabels() {
        labels[0]->setText(QStringLiteral("Всего букв: %1").arg(state.LetterCount));
        labels[1]->setText(QStringLiteral("Всего ошибок: %1").arg(state.ErrorCount));
        labels[2]->setText(QStringLiteral("Ошибки в процентах: %1%")
                               .arg(state.LetterCount
                                        ? 100.0 * static_cast<double>(state.ErrorCount) /
                                              static_cast<double>(state.LetterCount)
                                        : 0.0,
                                    0, 'f', 2));
        labels[3]->setText(QStringLiteral("Скорость: 0 символов в мин."));
    }

    Random random_;
};
