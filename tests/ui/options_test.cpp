// The options dialog: reading and writing its section, the percentage edit, and when closing
// it starts the random-word exercise anew.

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/application.h"
#include "tests/ui/caption_geometry.h"
#include "tests/ui/ui_support.h"
#include "ui/OptionUnit.h"

using uitest::ReadFile;
using uitest::TypeChar;

// A test writes the settings file if it needs one, makes the dialog, shows it, works its controls
// and closes it. What closing did is then read from the dialog, from the file and from restarts_,
// which counts calls of the command that the dialog was given.
class OptionsTest : public QObject {
    Q_OBJECT
  private slots:
    // The folder is shared by all tests of the class, so the file left by the previous one has to
    // go. app_ is set again because one test points it to a folder that does not exist.
    void init() {
        QVERIFY(dir_.isValid());
        app_ = dir_.path() + "/";
        QFile::remove(app_ + "Kalvexo.ini");
        restarts_ = 0;
    }
    void cleanup() {
        delete form_;
        // Cleared so that a test that stops before Make() leaves nothing for cleanup to delete a
        // second time.
        form_ = nullptr;
    }

    void layoutAndHint() {
        Make();
        // The controls are built at the first showing; before this call their pointers are null.
        form_->show();
        QCOMPARE(form_->windowTitle(), QStringLiteral("Настройки"));
        QCOMPARE(form_->size(), QSize(267, 145));
        QCOMPARE(form_->OKButton->text(), QStringLiteral("ОК"));
        QCOMPARE(form_->lblCommaPercents->text(), QStringLiteral("%  появления"));
        QCOMPARE(form_->edCommaPercents->toolTip(), QStringLiteral("Введите от 1 до 99"));
        // Goes over all widgets at any depth, so a hint set on a group box or on the form is
        // caught too.
        for (QWidget* w : form_->findChildren<QWidget*>()) {
            if (w != form_->edCommaPercents) {
                QVERIFY2(w->toolTip().isEmpty(), qPrintable(w->objectName()));
            }
        }
        // In a dialog Return presses the default button, so with neither of them default, Return
        // in the edit is not a click on one of these.
        QVERIFY(!form_->OKButton->isDefault() && !form_->btHelp->isDefault());
        // Whatever face the desktop gives, the captions fit their designed places.
        for (QWidget* w : std::initializer_list<QWidget*>{form_->SoundCheckBox, form_->cbComma,
                                                          form_->lblCommaPercents}) {
            QVERIFY2(w->sizeHint().width() <= w->width(), qPrintable(w->objectName()));
        }
        // The comma option is off without a settings file, and the percentage follows it.
        QVERIFY(!form_->edCommaPercents->isEnabled());
        QVERIFY(!form_->lblCommaPercents->isEnabled());
    }

    // On the shown dialog each caption is whole in the place its control gives it, with the
    // desktop's face condensed as far as needed.
    void captionFits_data() {
        QTest::addColumn<QString>("control");
        // These are object names, looked up with findChild once the dialog is shown.
        for (const char* name : {"SoundGroupBox", "SoundCheckBox", "OKButton", "GroupBox2",
                                 "cbComma", "lblCommaPercents", "btHelp"}) {
            QTest::newRow(name) << QString::fromLatin1(name);
        }
    }
    void captionFits() {
        QFETCH(QString, control);
        Make();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
        const auto* widget = form_->findChild<QWidget*>(control);
        QVERIFY(widget);
        const uitest::CaptionPlace caption = uitest::CaptionOf(widget);
        QVERIFY(!caption.text.isEmpty());
        // The message gives the face and its stretch, which tell a caption that was not condensed
        // enough from one that was not condensed at all.
        QVERIFY2(caption.width <= caption.place.width(),
                 qPrintable(QStringLiteral("%1 > %2 with %3 at %4%")
                                .arg(caption.width)
                                .arg(caption.place.width())
                                .arg(QFontInfo(widget->font()).family())
                                .arg(widget->font().stretch())));
        QVERIFY2(widget->rect().contains(caption.place), qPrintable(control));
        // The room the control itself asks for, hinting and all (a button asks for margins
        // beyond its caption).
        if (!qobject_cast<const QPushButton*>(widget)) {
            const int asked =
                std::max(widget->sizeHint().width(), widget->minimumSizeHint().width());
            QVERIFY2(asked <= widget->width(), qPrintable(QStringLiteral("%1 asks for %2 of %3")
                                                              .arg(control)
                                                              .arg(asked)
                                                              .arg(widget->width())));
        }
    }

    // Controls side by side in one parent never share a pixel, and each stays inside the frame
    // of its group box.
    void controlsDoNotOverlap() {
        Make();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
        // Three parents, each with its own direct children. Geometry is relative to the parent, so
        // rectangles from different parents cannot be compared.
        for (QWidget* parent :
             std::initializer_list<QWidget*>{form_, form_->SoundGroupBox, form_->GroupBox2}) {
            const QList<QWidget*> children =
                parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            for (const QWidget* a : children) {
                // The rectangle is shrunk by one pixel on each side, which keeps children off the
                // outermost pixels, the form's own children included.
                QVERIFY2(parent->rect().adjusted(1, 1, -1, -1).contains(a->geometry()),
                         qPrintable(a->objectName()));
                for (const QWidget* b : children) {
                    QVERIFY2(a == b || !a->geometry().intersects(b->geometry()),
                             qPrintable(a->objectName() + " / " + b->objectName()));
                }
            }
        }
    }

    void readsItsSection_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("sound");
        QTest::addColumn<bool>("comma");
        QTest::addColumn<int>("percent");
        // Empty bytes mean that no file is written, so this row holds the defaults: sound on,
        // comma off, 30 percent.
        QTest::newRow("no file") << QByteArray() << true << false << 30;
        QTest::newRow("stored") << QByteArray(
                                       "[Options]\r\nSound=0\r\nComma=1\r\nCommaPercents=45\r\n")
                                << false << true << 45;
        // Section and key are found in lower case too, and keys that are absent keep their
        // defaults. The value is not forced into the 1 to 99 that the hint asks for.
        QTest::newRow("500 is kept")
            << QByteArray("[options]\r\ncommapercents=500\r\n") << true << false << 500;
        QTest::newRow("negative is kept")
            << QByteArray("[Options]\r\nCommaPercents=-4\r\n") << true << false << -4;
    }
    void readsItsSection() {
        QFETCH(QByteArray, ini);
        QFETCH(bool, sound);
        QFETCH(bool, comma);
        QFETCH(int, percent);
        // The file has to be there before Make(), because the dialog reads it when it is
        // constructed.
        WriteIni(ini);
        Make();
        // In force at once, before the controls are built at the first showing.
        QVERIFY(!form_->SoundCheckBox);
        QCOMPARE(form_->SoundOn(), sound);
        QCOMPARE(form_->CommaOn(), comma);
        QCOMPARE(form_->CommaPercent, percent);
        form_->show();
        QCOMPARE(form_->SoundCheckBox->isChecked(), sound);
        QCOMPARE(form_->cbComma->isChecked(), comma);
        // Checked again after the showing: filling the edit with "500" must not cut the value
        // down.
        QCOMPARE(form_->CommaPercent, percent);
        QCOMPARE(form_->edCommaPercents->text(), QString::number(percent));
        QCOMPARE(form_->edCommaPercents->isEnabled(), comma);
    }

    void closing_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("typed");  // "" leaves the edit alone; "-" empties it
        QTest::addColumn<bool>("toggleComma");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("shown");
        // How many times the first close runs the random-word command.
        QTest::addColumn<int>("restarts");
        QTest::newRow("nothing touched") << QByteArray() << "" << false << 30 << "30" << 0;
        // The number and the text part ways here: the value is 5 while the edit goes on showing
        // "05".
        QTest::newRow("05 gives 5") << QByteArray() << "05" << false << 5 << "05" << 1;
        QTest::newRow("empty gives 30") << QByteArray() << "-" << false << 30 << "30" << 1;
        QTest::newRow("0 gives 30") << QByteArray() << "0" << false << 30 << "30" << 1;
        QTest::newRow("00 gives 30") << QByteArray() << "00" << false << 30 << "30" << 1;
        // Retyping the value already in force still counts as a change.
        QTest::newRow("30 retyped") << QByteArray() << "30" << false << 30 << "30" << 1;
        QTest::newRow("comma switched") << QByteArray() << "" << true << 30 << "30" << 1;
        // The two changes are counted apart, so one close runs the command twice.
        QTest::newRow("both changed") << QByteArray() << "12" << true << 12 << "12" << 2;
        // A stored percentage other than 30 runs the command at the first close, though nobody
        // touched the edit.
        QTest::newRow("stored 45 counts as a change")
            << QByteArray("[Options]\r\nCommaPercents=45\r\n") << "" << false << 45 << "45" << 1;
        QTest::newRow("stored 500 stays")
            << QByteArray("[Options]\r\nCommaPercents=500\r\n") << "" << false << 500 << "500" << 1;
        // Zero is replaced by 30 whether typed or stored, unlike 500, which stays.
        QTest::newRow("stored 0 becomes 30")
            << QByteArray("[Options]\r\nCommaPercents=0\r\n") << "" << false << 30 << "30" << 1;
    }
    void closing() {
        QFETCH(QByteArray, ini);
        QFETCH(QString, typed);
        QFETCH(bool, toggleComma);
        QFETCH(int, percent);
        QFETCH(QString, shown);
        QFETCH(int, restarts);
        WriteIni(ini);
        Make();
        form_->show();
        if (!typed.isEmpty()) {
            // For "-" the edit is left empty; for other texts it is cleared first and then filled.
            form_->edCommaPercents->clear();
            if (typed != "-") {
                form_->edCommaPercents->setText(typed);
            }
        }
        if (toggleComma) {
            form_->cbComma->click();
        }
        form_->OKButton->click();
        QVERIFY(!form_->isVisible());
        // No row stores a Comma key, so the option starts off and one click leaves it equal to
        // toggleComma.
        QCOMPARE(form_->CommaOn(), toggleComma);
        QCOMPARE(form_->CommaPercent, percent);
        QCOMPARE(form_->edCommaPercents->text(), shown);
        QCOMPARE(restarts_, restarts);
        const QByteArray written = ReadFile(app_ + "Kalvexo.ini");
        // The line end is part of the search: without it "CommaPercents=5" would also match a
        // stored 50.
        QVERIFY2(written.contains("CommaPercents=" + QByteArray::number(percent) + "\r\n"),
                 written.constData());
        // The equals sign keeps this from matching the CommaPercents line.
        QVERIFY2(written.contains(QByteArray("Comma=") + (toggleComma ? "1" : "0")),
                 written.constData());

        // A second close with nothing touched starts nothing.
        form_->show();
        form_->close();
        QCOMPARE(restarts_, restarts);
    }

    // The comma option is judged by its state at closing, not by the clicks: two clicks cancel
    // out, whereas a retyped percentage counts even with the same value.
    void switchingCommaOnAndOffStartsNothing() {
        Make();
        form_->show();
        form_->cbComma->click();
        form_->cbComma->click();
        form_->close();
        QCOMPARE(restarts_, 0);
    }

    void percentEditTakesTwoDigitsOnly_data() {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::newRow("letters, signs, space") << "a-. +"
                                               << "";
        QTest::newRow("third digit refused") << "123"
                                             << "12";
        QTest::newRow("cyrillic") << "ж7"
                                  << "7";
        // Two digits fill the field, the backspace frees a place and the 3 takes it: "12", "1",
        // "13".
        QTest::newRow("backspace still deletes") << "12\b3"
                                                 << "13";
    }
    void percentEditTakesTwoDigitsOnly() {
        QFETCH(QString, keys);
        QFETCH(QString, text);
        Make();
        form_->show();
        // The edit is disabled while the comma option is off and would take no keys.
        form_->cbComma->click();
        // The default "30" already fills both places, so each typed digit would be refused.
        form_->edCommaPercents->clear();
        for (QChar c : keys) {
            TypeChar(form_->edCommaPercents, c);
        }
        // Return must leave the text as it is.
        QTest::keyClick(form_->edCommaPercents, Qt::Key_Return);
        QCOMPARE(form_->edCommaPercents->text(), text);
    }

    // Pasted text obeys the rules of typed keys: only digits, two characters at most. A longer
    // stored value is still shown as it is.
    void pasteTakesTwoDigitsOnly_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("typed");  // before the paste
        QTest::addColumn<bool>("selectAll");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<bool>("byKeys");  // Ctrl+V, else the edit's paste (the context menu's)
        QTest::addColumn<QString>("text");
        const QByteArray none;
        // Letters are dropped before the text is cut to two characters: "abc12345" becomes
        // "12345", then "12". Cutting first would leave "ab" and so nothing.
        QTest::newRow("letters and digits") << none << "" << false << "abc12345" << true << "12";
        QTest::newRow("five digits") << none << "" << false << "12345" << true << "12";
        QTest::newRow("context menu") << none << "" << false << "a1b2c3" << false << "12";
        QTest::newRow("no digit") << none << "" << false << "abc" << true << "";
        // The paste gets just the room that is left: after "5" one place is free, so "67" adds its
        // 6.
        QTest::newRow("one digit after one") << none << "5" << false << "67" << true << "56";
        QTest::newRow("full field") << none << "12" << false << "3" << true << "12";
        // The selected text gives up its places first, so both digits of "9x8" fit.
        QTest::newRow("over the selection") << none << "12" << true << "9x8" << true << "98";
        // Three characters are already over the limit of two; the paste adds nothing and does not
        // shorten them either.
        QTest::newRow("stored 500 shown, nothing added")
            << QByteArray("[Options]\r\nComma=1\r\nCommaPercents=500\r\n") << "" << false << "7"
            << true << "500";
    }
    void pasteTakesTwoDigitsOnly() {
        QFETCH(QByteArray, ini);
        QFETCH(QString, typed);
        QFETCH(bool, selectAll);
        QFETCH(QString, clipboard);
        QFETCH(bool, byKeys);
        QFETCH(QString, text);
        WriteIni(ini);
        Make();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
        // The row with a stored 500 has Comma=1 and skips this, which keeps its text. In the other
        // rows the option is switched on and the default "30" cleared.
        if (!form_->cbComma->isChecked()) {
            form_->cbComma->click();
            form_->edCommaPercents->clear();
        }
        QLineEdit* edit = form_->edCommaPercents;
        edit->setFocus();
        // Puts the cursor at the end and drops any selection, so that the paste adds to the text
        // instead of replacing it.
        edit->end(false);
        for (QChar c : typed) {
            TypeChar(edit, c);
        }
        if (selectAll) {
            edit->selectAll();
        }
        QGuiApplication::clipboard()->setText(clipboard);
        if (byKeys) {
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        } else {
            edit->paste();
        }
        QCOMPARE(edit->text(), text);
        form_->close();
    }

    // A plain QDialog hides itself on Escape; this one has to stay open, so closing goes through
    // the button or the window.
    void escapeDoesNotClose() {
        Make();
        form_->show();
        QTest::keyClick(form_, Qt::Key_Escape);
        QVERIFY(form_->isVisible());
        form_->close();
    }

    void unwritableFileIsReportedAndTheDialogStillCloses() {
        // Set before Make(), since the dialog gets its folder when constructed. Reading from the
        // missing folder gives the defaults; the write at closing fails.
        app_ = dir_.path() + "/missing-folder/";
        Make();
        form_->show();
        // Has to exist before close(), because a modal message box would hold that call until
        // someone answers it.
        uitest::BoxAnswerer boxes;
        form_->close();
        // The whole message is compared, the full path and the Russian reason on its second line
        // included, so the test depends on the language of that reason.
        QCOMPARE(boxes.texts, QStringList{"Unable to write to " + app_ +
                                          "Kalvexo.ini.\nНет такого файла или каталога"});
        QCOMPARE(boxes.icons, QList<QMessageBox::Icon>{QMessageBox::Critical});
        QVERIFY(!form_->isVisible());
    }

  private:
    void WriteIni(const QByteArray& bytes) {
        // Empty bytes leave the folder without a file, which is a different case from an empty
        // file.
        if (!bytes.isEmpty()) {
            uitest::WriteFile(app_ + "Kalvexo.ini", bytes);
        }
    }
    void Make() {
        form_ = new TOptionForm(app_);
        // Stands in for the exercise itself: the command only counts. It captures `this`, which
        // outlives the dialog because cleanup deletes the dialog after each test.
        form_->SetRandomWordsCommand([this] { ++restarts_; });
    }

    // Removes the folder and its contents when the test object is destroyed.
    QTemporaryDir dir_;
    // Ends with a slash, so a file name can be appended directly.
    QString app_;
    // Owned by the test: created in Make() and deleted in cleanup(), so a test must not call
    // Make() twice.
    TOptionForm* form_ = nullptr;
    int restarts_ = 0;
};

KALVEXO_TEST_MAIN(OptionsTest)

#include "options_test.moc"
