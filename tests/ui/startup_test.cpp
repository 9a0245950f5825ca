// Start-up from the settings file and the close that writes it back.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "core/catalogue.h"
#include "core/wordfile.h"
#include "platform/application.h"
#include "platform/fixedpitch.h"
#include "platform/sound.h"
#include "platform/text.h"
#include "tests/ui/ui_support.h"
#include "ui/LineFontDialog.h"
#include "ui/OptionUnit.h"
#include "ui/Unit1.h"

using uitest::BoxAnswerer;
using uitest::ReadFile;

class StartupTest : public uitest::MainWindowCase {
    Q_OBJECT
  private slots:
    // Qt Test runs this before each data row too, so no settings file from an earlier row
    // survives. One word per base is enough, since the tests check which exercise starts and not
    // which words it shows.
    void init() {
        ResetFolder();
        CopySyllables();
        WriteBase("BaseRus.dat", {"слово"});
        WriteBase("BaseEng.dat", {"word"});
    }
    // Runs after a failed check as well, so a window from a test that returned early does not
    // reach the next one.
    void cleanup() { Destroy(); }

    // Each row gives the file's bytes, then what the window must show: language, exercise code,
    // stored face and the number of boxes during start-up. Values that cannot be used are expected
    // to fall back without a box.
    void startsFromTheUserSection_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("russian");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("face");
        QTest::addColumn<int>("recommendations");
        QTest::newRow("first start") << QByteArray() << true << 0 << "Lucida Console" << 0;
        // Only the value 0 selects English here; the next rows expect 2, a word and an empty value
        // to mean Russian.
        QTest::newRow("Rus 0") << QByteArray("[User]\r\nRus=0\r\n") << false << 0
                               << "Lucida Console" << 0;
        QTest::newRow("Rus 2") << QByteArray("[User]\r\nRus=2\r\n") << true << 0 << "Lucida Console"
                               << 0;
        QTest::newRow("Rus no") << QByteArray("[User]\r\nRus=no\r\n") << true << 0
                                << "Lucida Console" << 0;
        QTest::newRow("Rus empty")
            << QByteArray("[User]\r\nRus=\r\n") << true << 0 << "Lucida Console" << 0;
        // Hexadecimal notation is accepted: 0x8 must arrive as 8, not as the fallback 0.
        QTest::newRow("code 0x8") << QByteArray("[User]\r\nCodeProcess=0x8\r\n") << true << 8
                                  << "Lucida Console" << 0;
        // 12 and the -1 below lie outside the accepted codes and become 0, while 10 and 11 further
        // down are kept.
        QTest::newRow("code 12") << QByteArray("[User]\r\nCodeProcess=12\r\n") << true << 0
                                 << "Lucida Console" << 0;
        QTest::newRow("code -1") << QByteArray("[User]\r\nCodeProcess=-1\r\n") << true << 0
                                 << "Lucida Console" << 0;
        // A stored 5 comes up as 8, so the code in the file and the code in the state may differ
        // after start-up.
        QTest::newRow("code 5") << QByteArray("[User]\r\nCodeProcess=5\r\n") << true << 8
                                << "Lucida Console" << 0;
        QTest::newRow("code 10: hard letters")
            << QByteArray("[User]\r\nCodeProcess=10\r\n") << true << 10 << "Lucida Console" << 0;
        QTest::newRow("code 11: the course")
            << QByteArray("[User]\r\nCodeProcess=11\r\n") << true << 11 << "Lucida Console" << 0;
        QTest::newRow("code 3") << QByteArray("[User]\r\nCodeProcess=3\r\n") << true << 3
                                << "Lucida Console" << 0;
        // An empty value leaves the designed face, the system's fixed-pitch one: not the face
        // the program recommends, so the recommendation follows.
        QTest::newRow("empty font")
            << QByteArray("[User]\r\nFont=\r\n") << true << 0 << SystemFixedPitchFace() << 1;
        QTest::newRow("other font") << QByteArray("[User]\r\nFont=DejaVu Sans Mono\r\n") << true
                                    << 0 << "DejaVu Sans Mono" << 1;
        // Section and key names match in any letter case, and neither a section before [User] nor
        // the order of its keys matters.
        QTest::newRow("keys in other case and order")
            << QByteArray("[OPTIONS]\r\nsound=0\r\n[user]\r\ncodeprocess=4\r\nRUS=0\r\n") << false
            << 4 << "Lucida Console" << 0;
        // Here the settings act on each other: despite Rus=0 the window must end up Russian with
        // code 8, and the box for the other font comes twice, where a single other font gives one.
        QTest::newRow("English, code 5, other font: twice")
            << QByteArray("[User]\r\nRus=0\r\nCodeProcess=5\r\nFont=Courier\r\n") << true << 8
            << "Courier" << 2;
    }
    void startsFromTheUserSection() {
        QFETCH(QByteArray, ini);
        QFETCH(bool, russian);
        QFETCH(int, code);
        QFETCH(QString, face);
        QFETCH(int, recommendations);
        WriteIni(ini);
        // Must come before Make(): its timer answers the boxes while the constructor waits in
        // them.
        BoxAnswerer boxes;
        Make();
        QCOMPARE(boxes.texts.size(), recommendations);
        QCOMPARE(form_->mnuLangRus->isChecked(), russian);
        QCOMPARE(form_->mnuLangEng->isChecked(), !russian);
        QCOMPARE(form_->ActiveLayout(),
                 russian ? KeyboardLayout::Russian : KeyboardLayout::English);
        // The cast gives both sides the type int, which QCOMPARE needs to compare them with the
        // fetched column.
        QCOMPARE(int(form_->State().ExerciseCode), code);
        // LineFace() is the name from the settings, even when another installed family draws the
        // line.
        QCOMPARE(form_->LineFace(), face);
        // A face that is not installed is drawn with the face Qt's own search would give a
        // fixed-pitch request for it, but asked for by that face's name, so no search runs.
        const QFont drawn = form_->Edit1->font();
        QVERIFY2(FaceInstalled(drawn.family()), qPrintable(drawn.family()));
        QFont searched(face);
        searched.setStyleHint(QFont::TypeWriter);
        searched.setFixedPitch(true);
        searched.setPointSize(16);
        QCOMPARE(QFontInfo(drawn).family(), QFontInfo(searched).family());
        QCOMPARE(drawn.pointSize(), 16);
        // The course's first line follows its stored state from the history's thread.
        QTRY_VERIFY(!form_->Edit1->text().isEmpty());
        // Only the rows ending with codes 0, 3 and 4 get here. For example, code 4 with Rus=0 must
        // give CharClassFor(4, Language::English).
        if (code < 5) {
            QVERIFY(form_->State().ActiveCharClass ==
                    CharClassFor(code, russian ? Language::Russian : Language::English));
        }
    }

    // The font dialog opens on the line's face as stored, not on the first family it lists;
    // where the face is not installed, on the face that stands in for it on the line.
    void fontDialogOpensOnTheStoredFace_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("Liberation Mono") << "Liberation Mono";
        QTest::newRow("DejaVu Sans Mono") << "DejaVu Sans Mono";
        // The expected family is worked out at run time, so this row holds whether or not the face
        // is installed.
        QTest::newRow("recommended, not installed") << "Lucida Console";
    }
    void fontDialogOpensOnTheStoredFace() {
        QFETCH(QString, stored);
        WriteIni(("[User]\r\nFont=" + stored + "\r\n").toUtf8());
        BoxAnswerer boxes;  // the recommendation for a face other than the recommended one
        Make();
        const QStringList offered = TLineFontDialog::OfferedFamilies();
        // The drawn family is resolved through QFontInfo and stripped of its foundry, so that it
        // can equal an entry of the dialog's list.
        const QString expected =
            offered.contains(stored)
                ? stored
                : TLineFontDialog::WithoutFoundry(QFontInfo(form_->Edit1->font()).family());
        QString selected;
        // Set up before the trigger below, which does not return until the dialog closes. The
        // callback runs inside that wait, so capturing `selected` by reference is sound.
        uitest::WithModal<TLineFontDialog>([&](TLineFontDialog* dialog) {
            // With no current entry the string stays empty, and the comparison below fails instead
            // of a null pointer being followed.
            selected = dialog->FamilyList->currentItem() ? dialog->FamilyList->currentItem()->text()
                                                         : QString();
            // Cancelling keeps the choice out of the settings, so the last check can still expect
            // the stored face.
            dialog->CancelButton->click();
        });
        form_->mnuChooseFont->trigger();
        QCOMPARE(selected, expected);
        QCOMPARE(form_->LineFace(), stored);
    }

    // Rus is changed in place from 1 to 0, the missing CodeProcess and Font are added at the end
    // of [User], and the comment, the other section and the unknown key Extra stay as they were.
    // Font is written although the file never named one.
    void closeWritesTheUserSectionAndKeepsOtherLines() {
        WriteIni("; mine\r\n[Options]\r\nSound=0\r\n[User]\r\nExtra=1\r\nRus=1\r\n");
        Make();
        form_->mnuLangEng->trigger();
        form_->mnuCryptFigures->trigger();
        QVERIFY(form_->close());
        const QByteArray written = ReadFile(app_ + "Kalvexo.ini");
        QCOMPARE(written, QByteArray("; mine\r\n[Options]\r\nSound=0\r\n[User]\r\nExtra=1\r\n"
                                     "Rus=0\r\nCodeProcess=3\r\nFont=Lucida Console\r\n"));
    }

    // The choice made from the menu is saved as 8, the same code that a stored 5 turns into when
    // it is read.
    void syllablesAreStoredAsRandomWords() {
        Make();
        form_->mnuSlogOpenThree->trigger();
        QVERIFY(form_->close());
        QVERIFY(ReadFile(app_ + "Kalvexo.ini").contains("CodeProcess=8\r\n"));
    }

    void unwritableFileKeepsTheWindowOpen() {
        Make();
        // Shown first, because the final isVisible() would be false for a window that was never
        // shown.
        form_->show();
        // With the whole folder gone the settings file cannot be created, which makes the write
        // fail.
        QVERIFY(QDir(app_).removeRecursively());
        BoxAnswerer boxes;
        QVERIFY(!form_->close());
        // The second line is the system's own text for a missing file or folder, so the comparison
        // needs Russian system messages.
        QCOMPARE(boxes.texts, QStringList{"Unable to write to " + app_ +
                                          "Kalvexo.ini.\nНет такого файла или каталога"});
        QVERIFY(form_->isVisible());
    }

    // "Выход" on the shown window ends the program at once, closes no window and writes
    // nothing, also where the settings could not be written.
    void exitWritesNothing_data() {
        QTest::addColumn<bool>("writable");
        QTest::newRow("writable folder") << true;
        QTest::newRow("folder gone") << false;
    }
    void exitWritesNothing() {
        QFETCH(bool, writable);
        Make();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
        if (!writable) {
            QVERIFY(QDir(app_).removeRecursively());
        }
        BoxAnswerer boxes({QMessageBox::Ok});
        // Posted with a zero delay so that the command runs inside exec(); an exit requested
        // before the loop starts would have no effect.
        QTimer::singleShot(0, form_->mnuExit, &QAction::trigger);
        // If the command does not end the loop, this ends it with 7, so the comparison with 0
        // fails instead of the test hanging.
        QTimer::singleShot(5000, [] { QCoreApplication::exit(7); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(boxes.texts.isEmpty());
        // A window that is still visible shows that the program ended without going through
        // close().
        QVERIFY(form_->isVisible());
        QVERIFY(!QFile::exists(app_ + "Kalvexo.ini"));
    }

    // A stored exercise whose file fails: the error box, then the window with reset counters,
    // and every command works.
    void startUpWithAFailingExercise_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("broken");
        QTest::addColumn<bool>("removed");  // else emptied
        QTest::addColumn<QString>("reason");
        // The base exists but holds no bytes, so the reason is a read past the end, unlike the
        // missing file of the next row.
        QTest::newRow("random words on an empty base")
            << QByteArray("[User]\r\nCodeProcess=8\r\n") << "Ex/BaseRus.dat" << false
            << "Чтение за концом файла";
        QTest::newRow("syllables without their file")
            << QByteArray("[User]\r\nCodeProcess=5\r\n") << "Ex/1.dat" << true
            << "Нет такого файла или каталога";
    }
    void startUpWithAFailingExercise() {
        QFETCH(QByteArray, ini);
        QFETCH(QString, broken);
        QFETCH(bool, removed);
        QFETCH(QString, reason);
        WriteIni(ini);
        const QString path = app_ + broken;
        if (removed) {
            QVERIFY(QFile::remove(path));
        } else {
            QVERIFY(QFile::resize(path, 0));
        }
        // Only Ok is offered as an answer, and the box count right after Make() shows that the
        // failure was reported during start-up.
        BoxAnswerer boxes({QMessageBox::Ok});
        Make();
        QCOMPARE(boxes.texts.size(), 1);
        QCOMPARE(boxes.icons, QList<QMessageBox::Icon>{QMessageBox::Critical});
        QVERIFY2(boxes.texts.front().contains(path), qPrintable(boxes.texts.front()));
        QVERIFY2(boxes.texts.front().contains(reason), qPrintable(boxes.texts.front()));
        QCOMPARE(form_->Edit1->text(), QString());
        // The reset label has two spaces before the 0; once a key is counted, the text has one.
        QCOMPARE(form_->Label1->text(), QStringLiteral("Всего букв:  0"));
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
        // The broken file is still broken here, so this shows that an exercise which does not need
        // it can be started afterwards.
        form_->mnuCryptFigures->trigger();
        QCOMPARE(int(form_->State().ExerciseCode), int(kCodeFigures));
        QVERIFY(!form_->Edit1->text().isEmpty());
        // Still the one box from start-up: neither showing the window nor changing the exercise
        // reported the failure again.
        QCOMPARE(boxes.texts.size(), 1);
    }

  private:
    // Empty bytes mean no file at all, not an empty one; the "first start" row depends on this.
    void WriteIni(const QByteArray& bytes) {
        if (!bytes.isEmpty()) {
            uitest::WriteFile(app_ + "Kalvexo.ini", bytes);
        }
    }
};

KALVEXO_TEST_MAIN(StartupTest)

#include "startup_test.moc"
