// Building a word base from the main window: the file dialog, the progress window, the first
// line on the new base, the messages of a failed build, and commands held off while it runs.

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QtTest>

#include "core/wordfile.h"
#include "platform/text.h"
#include "tests/ui/ui_support.h"
#include "ui/ProgressUnit.h"

class BuilderTest : public uitest::MainWindowCase {
    Q_OBJECT
  private slots:
    void init() {
        ResetFolder();
        Make();
    }
    void cleanup() { Destroy(); }

    void missingBaseOpensTheDialogAndCancelChangesNothing_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("expected_title");
        QTest::newRow("russian") << false << "Откройте *.TXT файл с русскими символами";
        QTest::newRow("english") << true << "Откройте *.TXT файл с английскими символами";
    }
    void missingBaseOpensTheDialogAndCancelChangesNothing() {
        QFETCH(bool, english);
        QFETCH(QString, expected_title);
        if (english) {
            form_->mnuLangEng->trigger();
        }
        form_->mnuCryptFigures->trigger();
        const QString line = form_->Edit1->text();
        QString title;
        uitest::AnswerFileDialog(QString(), &title);
        form_->mnuTypeRandWords->trigger();
        QCOMPARE(title, expected_title);
        QCOMPARE(form_->Edit1->text(), line);
        QCOMPARE(int(form_->State().ExerciseCode), 3);
        QVERIFY(form_->State().SentenceStart);
        QVERIFY(!QFile::exists(app_ + "Ex/BaseRus.dat"));
    }

    void buildsTheBaseAndStartsRandomWordsOnIt() {
        const QString source = app_ + "text.txt";
        uitest::WriteFile(source, "Ёлка, кто-то пере-\n\nход... 12 ab\nкот кот\n");
        QString title;
        uitest::AnswerFileDialog(source, &title);
        form_->mnuLoadFromFile->trigger();
        QCOMPARE(uitest::ReadRecords(app_ + "Ex/BaseRus.dat"),
                 QStringList({"ёлка", "кто-то", "переход", "кот", "кот"}));
        QCOMPARE(int(form_->State().ExerciseCode), 8);
        QCOMPARE(form_->State().CursorPos, 1);
        for (const QString& w : form_->Edit1->text().split(u' ')) {
            QVERIFY2(QStringList(
                         {"Ёлка", "ёлка", "Кто-то", "кто-то", "Переход", "переход", "Кот", "кот"})
                         .contains(w.chopped(w.endsWith(u'.') || w.endsWith(u',') ? 1 : 0)),
                     qPrintable(w));
        }
        QVERIFY(form_->findChildren<TProgressForm*>().isEmpty());
        QVERIFY(QDir(app_ + "Ex").entryList(QDir::Files).size() == 1);  // no leftovers
    }

    void secondBuildKeepsTheFirstBaseAsTheBackup() {
        const QString source = app_ + "text.txt";
        uitest::WriteFile(source, "первый\n");
        QString title;
        uitest::AnswerFileDialog(source, &title);
        form_->mnuLoadFromFile->trigger();
        uitest::WriteFile(source, "второй\n");
        uitest::AnswerFileDialog(source, &title);
        form_->mnuLoadFromFile->trigger();
        QCOMPARE(uitest::ReadRecords(app_ + "Ex/BaseRus.dat"), QStringList{"второй"});
        QCOMPARE(uitest::ReadRecords(app_ + "Ex/BaseRus.bak"), QStringList{"первый"});
    }

    void missingSourceIsReportedWithItsName() {
        const QString source = app_ + "nowhere.txt";
        QString title;
        uitest::AnswerFileDialog(source, &title);
        uitest::BoxAnswerer boxes;
        form_->mnuLoadFromFile->trigger();
        QCOMPARE(boxes.texts, QStringList{"Ошибка открытия файла:\n\r" + source});
        QCOMPARE(boxes.icons, QList<QMessageBox::Icon>{QMessageBox::Critical});
        QVERIFY(!QFile::exists(app_ + "Ex/BaseRus.dat"));
    }

    void commandsKeysAndCloseWaitForTheBuild() {
        QString text;
        for (int i = 0; i < 3000; ++i) {
            text += QStringLiteral("слово другое третье\n");
        }
        const QString source = app_ + "long.txt";
        uitest::WriteFile(source, text.toUtf8());
        form_->show();
        const std::string line_before = form_->State().CurrentLine;
        bool seen_building = false;
        bool close_refused = false;
        QTimer probe;
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (!form_->Building() || seen_building) {
                return;
            }
            seen_building = true;
            form_->mnuCryptFigures->trigger();
            form_->mnuLangEng->trigger();
            uitest::TypeChar(form_, QChar::fromLatin1(line_before[0]));
            close_refused = !form_->close();
        });
        probe.start();
        QString title;
        uitest::AnswerFileDialog(source, &title);
        form_->mnuLoadFromFile->trigger();
        probe.stop();
        QVERIFY(seen_building);
        QVERIFY(close_refused);
        QVERIFY(form_->mnuLangRus->isChecked());
        QCOMPARE(int(form_->State().ExerciseCode), 8);
        QCOMPARE(form_->State().LetterCount, 0u);
        QCOMPARE(uitest::ReadRecords(app_ + "Ex/BaseRus.dat").size(), 9000);
        // The close asked for during the build happens once it has ended.
        QTRY_VERIFY(!form_->isVisible());
        QVERIFY(QFile::exists(app_ + "Kalvexo.ini"));
    }
};

KALVEXO_TEST_MAIN(BuilderTest)

#include "builder_test.moc"
