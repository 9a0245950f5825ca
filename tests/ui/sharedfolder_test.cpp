// The main window over a program folder shared by all users (marked with Kalvexo.shared, as the
// Debian package's is): settings and built bases go to the user's own folder, the shipped base
// is read from the program's folder until the user has one, and the program's folder is never
// written. A settings file shipped there is read until the user has one.

#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>

#include "core/datafolders.h"
#include "platform/appdir.h"
#include "tests/ui/ui_support.h"

namespace {

// Every file under `folder`, relative to it, sorted.
QStringList FilesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(folder).relativeFilePath(it.next());
    }
    files.sort();
    return files;
}

}  // namespace

class SharedFolderTest : public uitest::MainWindowCase {
    Q_OBJECT
  private slots:
    void init() {
        ResetFolder();
        CopySyllables();
        WriteBase("BaseRus.dat", {"завод"});
        uitest::WriteFile(app_ + kSharedMarkName, "");
        program_files_ = FilesUnder(app_);
        QVERIFY(user_home_.isValid());
        qputenv("XDG_DATA_HOME", user_home_.path().toLocal8Bit());
        user_ = user_home_.path() + QStringLiteral("/Kalvexo/");
        const int err = DataFoldersOf(app_).MakeWriteFolder();
        QVERIFY2(err == 0, std::strerror(err));
        Make();
    }
    void cleanup() {
        Destroy();
        // Whatever happened, the program's folder holds what it held.
        QCOMPARE(FilesUnder(app_), program_files_);
        QCOMPARE(uitest::ReadRecords(app_ + "Ex/BaseRus.dat"), QStringList{"завод"});
        qunsetenv("XDG_DATA_HOME");
        QDir(user_).removeRecursively();
    }

    void closingWritesTheSettingsToTheUsersFolder() {
        form_->mnuLangEng->trigger();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
        QVERIFY(form_->close());
        const QByteArray settings = uitest::ReadFile(user_ + "Kalvexo.ini");
        QVERIFY2(settings.contains("Rus=0"), settings.constData());
    }

    // A settings file shipped in the program's folder (a school's shared copy) holds until the
    // user has one: the program starts with it, and the user's first file starts from its lines.
    void shippedSettingsHoldUntilTheUsersOwnExist() {
        Destroy();
        uitest::WriteFile(app_ + "Kalvexo.ini",
                          "[User]\r\nCodeProcess=3\r\n[Options]\r\nSound=0\r\n");
        program_files_ = FilesUnder(app_);
        Make();
        QCOMPARE(int(form_->State().ExerciseCode), 3);
        QVERIFY(!options_->SoundOn());
        form_->mnuLangEng->trigger();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
        QVERIFY(form_->close());
        const QByteArray settings = uitest::ReadFile(user_ + "Kalvexo.ini");
        QVERIFY2(settings.contains("CodeProcess=3\r\n") && settings.contains("Rus=0\r\n") &&
                     settings.contains("Sound=0\r\n"),
                 settings.constData());
    }

    void randomWords_data() {
        QTest::addColumn<QStringList>("own_base");  // empty: the user has built none
        QTest::addColumn<QString>("read_from");     // "program" or "user"
        QTest::addColumn<QString>("word");
        QTest::newRow("shipped base") << QStringList{} << "program"
                                      << "завод";
        QTest::newRow("own base") << QStringList{"берег"} << "user"
                                  << "берег";
    }
    void randomWords() {
        QFETCH(QStringList, own_base);
        QFETCH(QString, read_from);
        QFETCH(QString, word);
        if (!own_base.isEmpty()) {
            WriteBaseAt(user_ + "Ex/BaseRus.dat", own_base);
        }
        form_->mnuTypeRandWords->trigger();
        const QString folder = read_from == QLatin1String("user") ? user_ : app_;
        QCOMPARE(QString::fromStdString(form_->State().WordFile.Path()), folder + "Ex/BaseRus.dat");
        QVERIFY2(form_->Edit1->text().contains(word, Qt::CaseInsensitive),
                 qPrintable(form_->Edit1->text()));
    }

    void buildingWritesTheBaseAndItsBackupToTheUsersFolder() {
        const QString source = user_home_.path() + "/text.txt";
        for (const char* text : {"первый\n", "второй\n"}) {
            uitest::WriteFile(source, text);
            QString title;
            uitest::AnswerFileDialog(source, &title);
            form_->mnuLoadFromFile->trigger();
        }
        QCOMPARE(uitest::ReadRecords(user_ + "Ex/BaseRus.dat"), QStringList{"второй"});
        QCOMPARE(uitest::ReadRecords(user_ + "Ex/BaseRus.bak"), QStringList{"первый"});
        QCOMPARE(FilesUnder(user_ + "Ex"), QStringList({"BaseRus.bak", "BaseRus.dat"}));
        QCOMPARE(QString::fromStdString(form_->State().WordFile.Path()), user_ + "Ex/BaseRus.dat");
    }

  private:
    QTemporaryDir user_home_;
    QString user_;
    QStringList program_files_;
};

KALVEXO_TEST_MAIN(SharedFolderTest)
#include "sharedfolder_test.moc"
