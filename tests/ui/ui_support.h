#pragma once
// Helpers shared by the window tests: the test's main, key presses as X delivers them, files
// of a temporary program folder, a main window over such a folder, and modal message boxes
// answered from a timer.

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <initializer_list>
#include <memory>

#include "platform/application.h"
#include "platform/sound.h"
#include "ui/OptionUnit.h"
#include "ui/Unit1.h"

// The tests run under the program's own application object, which reports escaped errors.
#define KALVEXO_TEST_MAIN(TestClass)            \
    int main(int argc, char** argv) {           \
        Application app(argc, argv);            \
        TestClass test;                         \
        return QTest::qExec(&test, argc, argv); \
    }

namespace uitest {

// A key press with the system's text, no hardware code (the text is what counts then).
inline void TypeChar(QWidget* target, QChar c) {
    const auto key = c == u'\b' ? Qt::Key_Backspace : Qt::Key_unknown;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &press);
}

// A key press as X delivers it: the hardware code (evdev + 8) and the system's text.
inline void PressKey(QWidget* target, quint32 native_scan_code, const QString& text,
                     Qt::KeyboardModifiers mods = Qt::NoModifier, quint32 native_mods = 0) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, mods, native_scan_code, 0, native_mods,
                    text);
    QApplication::sendEvent(target, &press);
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s: %s", qPrintable(path), qPrintable(file.errorString()));
    }
}

// A main window with its options dialog over a program folder of the test's own.
struct MainWindowFixture {
    QTemporaryDir dir;
    QString app = dir.path() + QStringLiteral("/");
    RecordingSoundPlayer sounds;
    std::unique_ptr<TOptionForm> options;
    std::unique_ptr<TForm1> form;

    void Make() {
        options = std::make_unique<TOptionForm>(app);
        form = std::make_unique<TForm1>(*options, sounds, app);
    }
    void Destroy() {
        form.reset();
        options.reset();
    }
};

// While it lives, every modal message box that comes up is answered with the first of
// `buttons` that it has (or closed), and what it showed is kept.
class BoxAnswerer : public QObject {
  public:
    explicit BoxAnswerer(std::initializer_list<QMessageBox::StandardButton> buttons =
                             {QMessageBox::Cancel, QMessageBox::Ok})
        : buttons_(buttons) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Answer(); });
        timer_.start();
    }

    QStringList texts;
    QList<QMessageBox::Icon> icons;
    QList<int> button_counts;

  private:
    void Answer() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        texts << box->text();
        icons << box->icon();
        button_counts << box->buttons().size();
        for (auto b : buttons_) {
            if (QAbstractButton* button = box->button(b)) {
                button->click();
                return;
            }
        }
        box->reject();
    }

    QList<QMessageBox::StandardButton> buttons_;
    QTimer timer_;
};

}  // namespace uitest
