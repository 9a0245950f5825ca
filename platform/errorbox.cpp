#include "platform/errorbox.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QMessageBox>
#include <exception>

#include "core/ioerror.h"
#include "platform/text.h"

namespace {

// Keeps the keys away from a box until it is clicked. A box may come up while the user types
// (a failure found on another thread, the end of a text), and the keys meant for the practice
// line would otherwise answer it: a space presses its default button.
class KeysAfterClick : public QObject {
  public:
    explicit KeysAfterClick(QWidget* box) {
        box->installEventFilter(this);
        for (QWidget* part : box->findChildren<QWidget*>()) {
            part->installEventFilter(this);
        }
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
                clicked_ = true;
                return false;
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
                return !clicked_;
            default:
                return false;
        }
    }

  private:
    bool clicked_ = false;
};

QMessageBox::StandardButton ShowBox(QMessageBox::Icon icon, const QString& text,
                                    QMessageBox::StandardButtons buttons, QWidget* parent,
                                    const char* name) {
    QMessageBox box(icon, QStringLiteral("Калвекс"), BoxText(text), buttons, parent);
    box.setObjectName(QLatin1String(name));
    const KeysAfterClick guard(&box);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void ShowErrorBox(const QString& text, QWidget* parent) {
    ShowBox(QMessageBox::Critical, text, QMessageBox::Ok, parent, "ErrorBox");
}

void ShowPlainBox(const QString& text, QWidget* parent) {
    ShowBox(QMessageBox::NoIcon, text, QMessageBox::Ok, parent, "PlainBox");
}

namespace {

Answer AskWith(QMessageBox::Icon icon, const QString& text, QWidget* parent) {
    return ShowBox(icon, text, QMessageBox::Ok | QMessageBox::Cancel, parent, "QuestionBox") ==
                   QMessageBox::Ok
               ? Answer::Ok
               : Answer::Cancel;
}

}  // namespace

Answer AskOkCancel(const QString& text, QWidget* parent) {
    return AskWith(QMessageBox::Information, text, parent);
}

Answer AskQuestion(const QString& text, QWidget* parent) {
    return AskWith(QMessageBox::Question, text, parent);
}

QString BoxText(const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    return shown;
}

QString IoErrorText(const IoError& error) {
    // Lines are joined with a line feed and a carriage return, in that order.
    return ToQ(error.Operation()) + QStringLiteral(" \u00AB") +
           QFile::decodeName(QByteArray::fromStdString(error.Path())) +
           QStringLiteral("\u00BB.\n\r") + ToQ(error.Reason()) + QStringLiteral(".");
}

void ShowCaughtFailure(QWidget* parent) {
    try {
        throw;
    } catch (const IoError& error) {
        ShowErrorBox(IoErrorText(error), parent);
    } catch (const std::exception& error) {
        ShowErrorBox(
            QStringLiteral("Внутренняя ошибка программы:\n\r") + QString::fromUtf8(error.what()),
            parent);
    } catch (...) {
        ShowErrorBox(QStringLiteral("Внутренняя ошибка программы."), parent);
    }
}

bool RunCommand(const std::function<void()>& command, QWidget* parent) {
    try {
        command();
        return true;
    } catch (...) {
        ShowCaughtFailure(parent);
        return false;
    }
}
