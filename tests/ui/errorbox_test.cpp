// A failure that a handler lets escape is shown in the error box and the program goes on.

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include "core/cp1251.h"
#include "core/ioerror.h"
#include "platform/application.h"
#include "tests/ui/ui_support.h"

namespace {

// Throws from its event handler, as a command whose file operation failed.
class Thrower : public QObject {
  public:
    std::function<void()> action;
    int handled = 0;

  protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            ++handled;
            action();
            return true;
        }
        return QObject::event(e);
    }
};

struct Seen {
    bool shown = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    int buttons = 0;
    bool modal = false;
};

// Closes the next modal box with OK and tells what it showed.
void AnswerNextBox(Seen& seen) {
    QTimer::singleShot(50, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        seen.shown = true;
        seen.icon = box->icon();
        seen.text = box->text();
        seen.buttons = box->buttons().size();
        seen.modal = box->isModal();
        box->button(QMessageBox::Ok)->click();
    });
}

}  // namespace

class ErrorBoxTest : public QObject {
    Q_OBJECT
  private slots:
    void ioErrorIsShownWithFileAndReasonAndTheProgramGoesOn_data() {
        QTest::addColumn<int>("errnum");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << ENOENT << "Нет такого файла или каталога";
        QTest::newRow("denied") << EACCES << "Отказано в доступе";
        QTest::newRow("directory") << EISDIR << "Это каталог";
    }
    void ioErrorIsShownWithFileAndReasonAndTheProgramGoesOn() {
        QFETCH(int, errnum);
        QFETCH(QString, reason);
        Thrower thrower;
        thrower.action = [errnum] {
            throw IoError(cp1251::FromUtf8("Не удалось открыть файл"), "/tmp/Ex/Слоги.dat", errnum);
        };
        Seen seen;
        AnswerNextBox(seen);
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        QTRY_VERIFY(seen.shown);
        QCOMPARE(thrower.handled, 1);
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttons, 1);
        QVERIFY(seen.modal);
        QVERIFY2(seen.text.contains("Не удалось открыть файл"), qPrintable(seen.text));
        QVERIFY2(seen.text.contains("/tmp/Ex/Слоги.dat"), qPrintable(seen.text));
        QVERIFY2(seen.text.contains(reason), qPrintable(seen.text));

        // The next event is handled as usual.
        thrower.action = [] {};
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        QTRY_COMPARE(thrower.handled, 2);
    }

    void anyOtherFailureIsShownToo() {
        Thrower thrower;
        thrower.action = [] { throw std::length_error("vector too long"); };
        Seen seen;
        AnswerNextBox(seen);
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        QTRY_VERIFY(seen.shown);
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QVERIFY2(seen.text.contains("vector too long"), qPrintable(seen.text));
    }
};

KALVEXO_TEST_MAIN(ErrorBoxTest)

#include "errorbox_test.moc"
