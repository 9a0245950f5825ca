// A failure that a handler lets escape is shown in the error box and the program goes on.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include "core/cp1251.h"
#include "core/ioerror.h"
#include "platform/application.h"
#include "platform/errorbox.h"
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

}  // namespace

class ErrorBoxTest : public QObject {
    Q_OBJECT
  private slots:
    // A box that comes up while the user types takes none of the keys meant for the line; once
    // clicked it is the user's, keys and all.
    void aBoxTakesNoKeysUntilItIsClicked() {
        QStringList seen;
        QTimer::singleShot(0, [&seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                seen << "no box";
                return;
            }
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            for (const int key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Escape, Qt::Key_Enter}) {
                QTest::keyClick(ok, Qt::Key(key));
                QTest::keyClick(box, Qt::Key(key));
            }
            seen << (box->isVisible() ? "open after keys" : "closed by a key");
            QTest::mouseClick(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")),
                              Qt::LeftButton);
            QTest::keyClick(ok, Qt::Key_Space);
            seen << (box->isVisible() ? "open after the click" : "closed after the click");
        });
        ShowErrorBox(QStringLiteral("Файл истории недоступен."));
        QCOMPARE(seen, (QStringList{"open after keys", "closed after the click"}));
    }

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
        // Only a modal box is answered.
        uitest::BoxAnswerer boxes({QMessageBox::Ok});
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        QTRY_COMPARE(boxes.texts.size(), 1);
        QCOMPARE(thrower.handled, 1);
        QCOMPARE(boxes.icons.front(), QMessageBox::Critical);
        QCOMPARE(boxes.button_counts.front(), 1);
        const QString text = boxes.texts.front();
        QVERIFY2(text.contains("Не удалось открыть файл"), qPrintable(text));
        QVERIFY2(text.contains("/tmp/Ex/Слоги.dat"), qPrintable(text));
        QVERIFY2(text.contains(reason), qPrintable(text));
        // The file's line and the reason's line: one line break between them on screen.
        QVERIFY2(text.contains(QStringLiteral("Слоги.dat\u00BB.\n") + reason), qPrintable(text));
        QVERIFY2(!text.contains(u'\r'), qPrintable(text));

        // The next event is handled as usual.
        thrower.action = [] {};
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        QTRY_COMPARE(thrower.handled, 2);
    }

    void anyOtherFailureIsShownToo() {
        Thrower thrower;
        thrower.action = [] { throw std::length_error("vector too long"); };
        uitest::BoxAnswerer boxes({QMessageBox::Ok});
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        QTRY_COMPARE(boxes.texts.size(), 1);
        QCOMPARE(boxes.icons.front(), QMessageBox::Critical);
        QVERIFY2(boxes.texts.front().contains("vector too long"), qPrintable(boxes.texts.front()));
    }
};

KALVEXO_TEST_MAIN(ErrorBoxTest)

#include "errorbox_test.moc"
