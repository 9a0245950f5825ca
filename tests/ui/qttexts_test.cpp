// Qt's own texts read Russian like the program's: the buttons of message boxes and the file
// dialog.

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "platform/application.h"
#include "tests/ui/ui_support.h"

// Builds real Qt dialogs and compares the captions on them with the expected Russian strings. Each
// _data slot fills a table, and Qt Test runs the slot of the same name once per row, so every row
// gets a fresh dialog. No slot here loads a translation, so the Russian must be in place before
// the first one runs.
class QtTextsTest : public QObject {
    Q_OBJECT
  private slots:
    void messageBoxButtons_data() {
        // The button travels as int and is cast back to StandardButton in the test; QFETCH needs
        // these same names and types.
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("Close") << int(QMessageBox::Close) << "Закрыть";
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << "Отмена";
        // text() keeps the & that marks the shortcut letter, so the expected string has it too.
        QTest::newRow("Yes") << int(QMessageBox::Yes) << "&Да";
        QTest::newRow("No") << int(QMessageBox::No) << "&Нет";
    }
    void messageBoxButtons() {
        QFETCH(int, button);
        QFETCH(QString, text);
        QMessageBox box(QMessageBox::Information, QStringLiteral("Калвекс"), QStringLiteral("x"),
                        QMessageBox::StandardButton(button));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(box.button(QMessageBox::StandardButton(button))->text(), text);
    }

    void fileDialog_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        QTest::newRow("look in") << "lookInLabel"
                                 << "Перейти к:";
        QTest::newRow("file name") << "fileNameLabel"
                                   << "&Имя файла:";
        QTest::newRow("file type") << "fileTypeLabel"
                                   << "Типы файлов:";
    }
    void fileDialog() {
        QFETCH(QString, label);
        QFETCH(QString, text);
        QFileDialog dialog(nullptr, QStringLiteral("Открыть"));
        // Set before show(): the labels are looked up as child widgets, which a native platform
        // dialog would not offer.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const auto* found = dialog.findChild<QLabel*>(label);
        // A label name that finds nothing ends the slot here, before the pointer is used.
        QVERIFY(found);
        QCOMPARE(found->text(), text);
        const auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(buttons);
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
    }
};

KALVEXO_TEST_MAIN(QtTextsTest)

#include "qttexts_test.moc"
