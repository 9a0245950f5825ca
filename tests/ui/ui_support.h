#pragma once
// Helpers shared by the window tests: the test's main, key presses as X delivers them, files
// of a temporary program folder, a main window over such a folder, and file dialogs and modal
// message boxes answered from a timer.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <initializer_list>
#include <memory>

#include "core/wordfile.h"
#include "platform/application.h"
#include "platform/sound.h"
#include "platform/text.h"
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

// Every record of a word-list file, in order.
inline QStringList ReadRecords(const QString& path) {
    WordListFile file;
    file.OpenForReading(QFile::encodeName(path).toStdString());
    QStringList words;
    for (std::uint64_t i = 0; i < file.RecordCount(); ++i) {
        file.Seek(i);
        words << ToQ(file.ReadRecord());
    }
    return words;
}

// The base of a window test: a main window with its options dialog over a program folder of
// the test's own, and the files such a folder holds.
class MainWindowCase : public QObject {
  protected:
    // Empties the folder, leaving just Ex/.
    void ResetFolder() {
        QDir(app_).removeRecursively();
        QDir().mkpath(app_ + QStringLiteral("Ex"));
    }
    // The syllable files the build made.
    void CopySyllables() {
        for (const char* name : {"1.dat", "2.dat", "3.dat"}) {
            const QString target = app_ + QStringLiteral("Ex/") + QLatin1String(name);
            QFile::remove(target);
            if (!QFile::copy(QStringLiteral(KALVEXO_APP_DIR "/Ex/") + QLatin1String(name),
                             target)) {
                qFatal("cannot copy %s", name);
            }
        }
    }
    // A word-list file in Ex/ holding `words` once each.
    void WriteBase(const QString& name, const QStringList& words) {
        WriteBaseAt(app_ + QStringLiteral("Ex/") + name, words);
    }
    static void WriteBaseAt(const QString& path, const QStringList& words) {
        WordListFile file;
        file.Assign(QFile::encodeName(path).toStdString());
        file.Create();
        for (const QString& w : words) {
            file.WriteRecord(FromQ(w));
        }
        file.Close();
    }
    void Make() {
        options_owner_ = std::make_unique<TOptionForm>(app_);
        form_owner_ = std::make_unique<TForm1>(*options_owner_, sounds_, app_);
        options_ = options_owner_.get();
        form_ = form_owner_.get();
        sounds_.Clear();
    }
    void Destroy() {
        form_ = nullptr;
        options_ = nullptr;
        form_owner_.reset();
        options_owner_.reset();
    }

    QTemporaryDir dir_;
    QString app_ = dir_.path() + QStringLiteral("/");
    RecordingSoundPlayer sounds_;
    TOptionForm* options_ = nullptr;
    TForm1* form_ = nullptr;

  private:
    std::unique_ptr<TOptionForm> options_owner_;
    std::unique_ptr<TForm1> form_owner_;
};

// Calls `act` with the next modal window of the type `Window` once it is up, looking again
// every few milliseconds.
template <typename Window>
void WithModal(std::function<void(Window*)> act, int tries = 2000) {
    QTimer::singleShot(5, [act = std::move(act), tries]() mutable {
        auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
        if (!window) {
            if (tries > 0) {
                WithModal<Window>(std::move(act), tries - 1);
            }
            return;
        }
        act(window);
    });
}

inline void WithFileDialog(std::function<void(QFileDialog*)> act) {
    WithModal<QFileDialog>(std::move(act));
}

// Runs `dialog` modally, does `act` once it is up and gives what exec() gave; a dialog that
// `act` leaves open is rejected after five seconds, so that the test always goes on.
inline int ExecWith(QDialog& dialog, const std::function<void()>& act) {
    QTimer::singleShot(0, &dialog, act);
    QTimer::singleShot(5000, &dialog, &QDialog::reject);
    return dialog.exec();
}

// Answers the next file dialog with `path`, or cancels it when `path` is empty; keeps its title.
inline void AnswerFileDialog(const QString& path, QString* title) {
    WithFileDialog([path, title](QFileDialog* dialog) {
        *title = dialog->windowTitle();
        if (path.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(path);
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
}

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
    // Per box, the windows kept above others (a progress window) that were shown with it and
    // would cover it: those it does not belong to.
    QList<QStringList> covered_by;

  private:
    static QStringList CoveringWindows(QWidget* box) {
        QStringList covering;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window == box || !window->isVisible() ||
                !window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
                continue;
            }
            bool owner = false;
            for (QWidget* up = box->parentWidget(); up && !owner; up = up->parentWidget()) {
                owner = up == window;
            }
            if (!owner) {
                covering << window->windowTitle();
            }
        }
        return covering;
    }

    void Answer() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        covered_by << CoveringWindows(box);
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
