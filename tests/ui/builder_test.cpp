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

namespace {

// Answers the next file dialog with `path`, or cancels it when `path` is empty; keeps its title.
// Looks again every few milliseconds until the dialog is up.
void AnswerFileDialog(const QString& path, QString* title, int tries = 2000) {
    QTimer::singleShot(5, [path, title, tries] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (tries > 0) {
                AnswerFileDialog(path, title, tries - 1);
            }
            return;
        }
        *title = dialog->windowTitle();
        if (path.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(path);
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
}

QStringList BaseWords(const QString& path) {
    WordListFile base;
    base.OpenForReading(QFile::encodeName(path).toStdString());
    QStringList words;
    for (std::uint64_t i = 0; i < base.RecordCount(); ++i) {
        base.Seek(i);
        words << ToQ(base.ReadRecord());
    }
    return words;
}

}  // namespace

class BuilderTest : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        f_ = std::make_unique<uitest::MainWindowFixture>();
        QDir().mkpath(f_->app + "Ex");
        f_->Make();
    }
    void cleanup() { f_.reset(); }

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
            f_->form->mnuLangEng->trigger();
        }
        f_->form->mnuCryptFigures->trigger();
        const QString line = f_->form->Edit1->text();
        QString title;
        AnswerFileDialog(QString(), &title);
        f_->form->mnuTypeRandWords->trigger();
        QCOMPARE(title, expected_title);
        QCOMPARE(f_->form->Edit1->text(), line);
        QCOMPARE(int(f_->form->State().ExerciseCode), 3);
        QVERIFY(f_->form->State().SentenceStart);
        QVERIFY(!QFile::exists(f_->app + "Ex/BaseRus.dat"));
    }

    void buildsTheBaseAndStartsRandomWordsOnIt() {
        const QString source = f_->app + "text.txt";
        uitest::WriteFile(source, "Ёлка, кто-то пере-\n\nход... 12 ab\nкот кот\n");
        QString title;
        AnswerFileDialog(source, &title);
        f_->form->mnuLoadFromFile->trigger();
        QCOMPARE(BaseWords(f_->app + "Ex/BaseRus.dat"),
                 QStringList({"ёлка", "кто-то", "переход", "кот", "кот"}));
        QCOMPARE(int(f_->form->State().ExerciseCode), 8);
        QCOMPARE(f_->form->State().CursorPos, 1);
        for (const QString& w : f_->form->Edit1->text().split(u' ')) {
            QVERIFY2(QStringList(
                         {"Ёлка", "ёлка", "Кто-то", "кто-то", "Переход", "переход", "Кот", "кот"})
                         .contains(w.chopped(w.endsWith(u'.') || w.endsWith(u',') ? 1 : 0)),
                     qPrintable(w));
        }
        QVERIFY(f_->form->findChildren<TProgressForm*>().isEmpty());
        QVERIFY(QDir(f_->app + "Ex").entryList(QDir::Files).size() == 1);  // no leftovers
    }

    void secondBuildKeepsTheFirstBaseAsTheBackup() {
        const QString source = f_->app + "text.txt";
        uitest::WriteFile(source, "первый\n");
        QString title;
        AnswerFileDialog(source, &title);
        f_->form->mnuLoadFromFile->trigger();
        uitest::WriteFile(source, "второй\n");
        AnswerFileDialog(source, &title);
        f_->form->mnuLoadFromFile->trigger();
        QCOMPARE(BaseWords(f_->app + "Ex/BaseRus.dat"), QStringList{"второй"});
        QCOMPARE(BaseWords(f_->app + "Ex/BaseRus.bak"), QStringList{"первый"});
    }

    void missingSourceIsReportedWithItsName() {
        const QString source = f_->app + "nowhere.txt";
        QString title;
        AnswerFileDialog(source, &title);
        uitest::BoxAnswerer boxes;
        f_->form->mnuLoadFromFile->trigger();
        QCOMPARE(boxes.texts, QStringList{"Ошибка открытия файла:\n\r" + source});
        QCOMPARE(boxes.icons, QList<QMessageBox::Icon>{QMessageBox::Critical});
        QVERIFY(!QFile::exists(f_->app + "Ex/BaseRus.dat"));
    }

    void commandsKeysAndCloseWaitForTheBuild() {
        QString text;
        for (int i = 0; i < 3000; ++i) {
            text += QStringLiteral("слово другое третье\n");
        }
        const QString source = f_->app + "long.txt";
        uitest::WriteFile(source, text.toUtf8());
        f_->form->show();
        const std::string line_before = f_->form->State().CurrentLine;
        bool seen_building = false;
        bool close_refused = false;
        QTimer probe;
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (!f_->form->Building() || seen_building) {
                return;
            }
            seen_building = true;
            f_->form->mnuCryptFigures->trigger();
            f_->form->mnuLangEng->trigger();
            uitest::TypeChar(f_->form.get(), QChar::fromLatin1(line_before[0]));
            close_refused = !f_->form->close();
        });
        probe.start();
        QString title;
        AnswerFileDialog(source, &title);
        f_->form->mnuLoadFromFile->trigger();
        probe.stop();
        QVERIFY(seen_building);
        QVERIFY(close_refused);
        QVERIFY(f_->form->mnuLangRus->isChecked());
        QCOMPARE(int(f_->form->State().ExerciseCode), 8);
        QCOMPARE(f_->form->State().LetterCount, 0u);
        QCOMPARE(BaseWords(f_->app + "Ex/BaseRus.dat").size(), 9000);
        // The close asked for during the build happens once it has ended.
        QTRY_VERIFY(!f_->form->isVisible());
        QVERIFY(QFile::exists(f_->app + "Kalvexo.ini"));
    }

  private:
    std::unique_ptr<uitest::MainWindowFixture> f_;
};

KALVEXO_TEST_MAIN(BuilderTest)

#include "builder_test.moc"
