// The yardstick for the start-up benchmark: a plain Qt Widgets window shaped like Kalvexo's main
// window (a menu bar, a disabled one-line edit in a 16 pt monospace font holding a 78-character
// line, four labels under it, a 1016x88 client area) with none of the program's own work behind
// it. Timing and memory are measured from outside by bench/firstpaint.
//
// `bare_window --extra-height N` makes the client area N pixels higher (empty below the labels):
// the stock window as high as Kalvexo's with the keyboard on screen.

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bench/bare_line.h"

namespace {

constexpr int kClientWidth = 1016;
constexpr int kBaseClientHeight = 88;

void AddMenu(QMenuBar* bar, const QString& title, std::initializer_list<const char*> items) {
    QMenu* menu = bar->addMenu(title);
    for (const char* item : items) {
        menu->addAction(QString::fromUtf8(item));
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int extra_height = 0;
    if (argc == 3 && std::strcmp(argv[1], "--extra-height") == 0) {
        extra_height = std::max(0, std::atoi(argv[2]));
    }
    const int client_height = kBaseClientHeight + extra_height;

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("BareWindow"));

    QMenuBar* bar = window.menuBar();
    AddMenu(bar, QStringLiteral("&Файл"), {"Выход"});
    AddMenu(bar, QStringLiteral("&Упражнения"),
            {"Печать криптограмм", "Печатать слоги", "Печатать случайные слова",
             "Загрузить слова из файла..."});
    AddMenu(bar, QStringLiteral("&Настройки"), {"Язык", "Выбор шрифта...", "Настройки..."});
    AddMenu(bar, QStringLiteral("&Помощь"), {"Помощь...", "О программе..."});

    auto* client = new QWidget(&window);
    client->setFixedSize(kClientWidth, client_height);
    window.setCentralWidget(client);

    QLineEdit* line = MakeBareLine(client, kClientWidth);
    // 78 characters, letters and spaces, as a practice line would be.
    line->setText(QStringLiteral(
        "ывапр олдж фыва пролджэ йцукен гшщзхъ ячсмить бюё фывапролд жэйцук енгшщзх ъяч"));

    const int lefts[] = {8, 184, 360, 536};
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(QStringLiteral("Label %1: 0").arg(i + 1), client);
        label->move(lefts[i], 64);
        label->adjustSize();
    }

    window.setFixedSize(kClientWidth, bar->sizeHint().height() + client_height);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    window.move(screen.center() - window.rect().center());
    window.show();
    return app.exec();
}
