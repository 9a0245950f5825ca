// Building a word base from the main window: the file dialog, the progress window, the first
// line on the new base, the messages of a failed build, and commands held off while it runs.

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QTreeView>
#include <QtTest>

#include <map>

#include "core/catalogue.h"
#include "core/wordfile.h"
#include "platform/linedisplay.h"
#include "platform/text.h"
#include "tests/ui/ui_support.h"
#include "ui/ProgressUnit.h"

namespace {

// The entries of a file dialog's file-type list, as the user sees them.
QStringList FilterEntries(QFileDialog* dialog) {
    // The combo box is found by the object name that Qt's own dialog gives it. In a dialog without
    // such a child the loop does not run and the list stays empty.
    QStringList entries;
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    for (int i = 0; types && i < types->count(); ++i) {
        entries << types->itemText(i);
    }
    return entries;
}

// While it lives, notes what the progress window of a build shows each time its label is
// placed (which happens at once, inside the build), and runs `on_label` for each new text.
class ProgressWatcher : public QObject {
  public:
    // Installed on the application, because the progress window is created inside the build and
    // there is no label to attach to beforehand. The filter then sees the events of all objects
    // and has to pick out the right ones.
    ProgressWatcher() { QCoreApplication::instance()->installEventFilter(this); }
    // Removed before the members are destroyed, so no later event can reach a watcher that is
    // partly gone.
    ~ProgressWatcher() override { QCoreApplication::instance()->removeEventFilter(this); }

    QStringList labels;               // each new text of Label1
    // Each note overwrites the one before, so after the build the map holds the state at the last
    // placing. The test adds entries of its own, such as the dialog's title.
    std::map<QString, QString> seen;  // what the window showed, by name
    // Runs inside the build, between two of its steps, so a test can use it to change files at a
    // known moment.
    std::function<void(const QString&)> on_label;

  protected:
    // Returns false on every path, so the watched widgets still receive their events and the build
    // behaves as it would without a watcher.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* label = qobject_cast<QLabel*>(watched);
        // Labels elsewhere, such as those of the main window, are excluded by their parent's type.
        auto* form = label ? qobject_cast<TProgressForm*>(label->parentWidget()) : nullptr;
        // A widget already reports its new geometry when its move or resize event is sent, so the
        // values can be read here. A label without text has not been given its message yet and is
        // skipped.
        if (!form || (event->type() != QEvent::Move && event->type() != QEvent::Resize) ||
            label->text().isEmpty()) {
            return false;
        }
        Note(form, label);  // placed last by the last of these events
        // Setting text and place can bring both a move and a resize for one text, so only a change
        // from the last entry counts as new. The text is added before the callback runs, so events
        // caused by the callback do not start it again.
        if (labels.isEmpty() || labels.back() != label->text()) {
            labels << label->text();
            if (on_label) {
                on_label(label->text());
            }
        }
        return false;
    }

  private:
    void Note(TProgressForm* form, QLabel* label) {
        // Null when the form has no parent widget. The entries that need the main window then
        // become "no" or are left out.
        const auto* main = qobject_cast<QWidget*>(form->parent());
        seen["caption"] = form->windowTitle();
        seen["client"] = QStringLiteral("%1x%2").arg(form->width()).arg(form->height());
        const QRect gauge = form->Gauge1->geometry();
        // Reads as x,y width x height minimum-maximum format, for example "8,24 313x25 0-100 %p%".
        // The format goes in last because it holds percent signs that a later arg() would have to
        // look at.
        seen["gauge"] = QStringLiteral("%1,%2 %3x%4 %5-%6 %7")
                            .arg(gauge.x())
                            .arg(gauge.y())
                            .arg(gauge.width())
                            .arg(gauge.height())
                            .arg(form->Gauge1->minimum())
                            .arg(form->Gauge1->maximum())
                            .arg(form->Gauge1->format());
        seen["label top"] = QString::number(label->y());
        // Uses the same integer division as a centred placing would: with a frame 329 wide and a
        // label 100 wide the expected x is 114, not 114.5.
        seen["label centred"] =
            label->x() == (form->frameGeometry().width() - label->width()) / 2 ? "yes" : "no";
        // testFlags asks for all the bits at once, so a window with only one of the two properties
        // gives "no".
        seen["tool window on top"] =
            form->windowFlags().testFlags(Qt::Tool | Qt::WindowStaysOnTopHint) ? "yes" : "no";
        // Only the centre of the form has to lie over the main window, since the form may be
        // higher than the window beneath it.
        seen["over the main window"] =
            main && main->frameGeometry().contains(form->frameGeometry().center()) ? "yes" : "no";
        if (main) {
            seen["line"] = main->findChild<LineDisplay*>(QStringLiteral("Edit1"))->text();
        }
    }
};

// The state of the running exercise as a failed build must leave it.
struct ExerciseSnapshot {
    // Together with the fields below, this is copied by value, so a snapshot stays as it was while
    // the form goes on changing.
    std::string line;
    int cursor;
    int code;
    CharClass chars;
    bool word_file_open;
    std::string word_file;
    std::uint64_t letters, errors;
    bool sentence_start;
    QStringList shown;  // the line display and the four labels

    static ExerciseSnapshot Of(TForm1& form) {
        const PracticeState& s = form.State();
        // The values fill the struct by position, so their order must follow the order of the
        // members above.
        return {s.CurrentLine,
                s.CursorPos,
                s.ExerciseCode,
                s.ActiveCharClass,
                s.WordFile.IsOpen(),
                s.WordFile.Path(),
                s.LetterCount,
                s.ErrorCount,
                s.SentenceStart,
                {form.Edit1->text(), form.Label1->text(), form.Label2->text(), form.Label3->text(),
                 form.Label4->text()}};
    }
    // Compares member by member, so a field added to the struct joins the comparison by itself,
    // but it also has to be filled in Of().
    bool operator==(const ExerciseSnapshot&) const = default;
};

// QtTest finds this overload through the namespace of its argument and prints its result when a
// QCOMPARE of two snapshots fails. The returned buffer is allocated, and QtTest deletes it.
char* toString(const ExerciseSnapshot& s) {
    return QTest::toString(
        QStringLiteral("line '%1' at %2, code %3, word file %4 (%5), %6 letters, %7 errors, "
                       "shown %8")
            .arg(ToQ(s.line))
            .arg(s.cursor)
            .arg(s.code)
            .arg(QString::fromStdString(s.word_file))
            .arg(s.word_file_open ? "open" : "closed")
            .arg(s.letters)
            .arg(s.errors)
            .arg(s.shown.join(" | ")));
}

}  // namespace

// The width a header section needs for its text, as the header itself measures it.
struct HeaderMeasure : QHeaderView {
    using QHeaderView::sectionSizeFromContents;
};
// sectionSizeFromContents is protected in QHeaderView, and the using-declaration makes it
// reachable. The pointer still has the type of a QHeaderView member, so it can be called on the
// dialog's own header; no HeaderMeasure object is ever created.
constexpr auto kContentsSize = &HeaderMeasure::sectionSizeFromContents;

// Runs real builds through the menu actions of the main window. A build starts with a modal file
// dialog, so a test first arranges the answer to the dialog and to any message box, then triggers
// the action, and checks the results once trigger() has returned. Files are checked in the "Ex"
// folder below app_, and the exercise through State() and the line display.
class BuilderTest : public uitest::MainWindowCase {
    Q_OBJECT
  private slots:
    // The folder is emptied before the window is made, so the window starts without bases left by
    // the case before.
    void init() {
        ResetFolder();
        Make();
    }
    // QtTest runs this after a failed check too, so a window does not outlive its own case.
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
        // Starts a known exercise first, so that there is a line and a code that cancelling could
        // wrongly change.
        form_->mnuCryptFigures->trigger();
        const QString line = form_->Edit1->text();
        QString title;
        // Must be arranged before the action, which returns only after the dialog has closed. The
        // empty name stands for cancelling, and the title is filled in while the dialog is open.
        uitest::AnswerFileDialog(QString(), &title);
        form_->mnuTypeRandWords->trigger();
        QCOMPARE(title, expected_title);
        QCOMPARE(form_->Edit1->text(), line);
        QCOMPARE(int(form_->State().ExerciseCode), int(kCodeFigures));
        QVERIFY(form_->State().SentenceStart);
        QVERIFY(!QFile::exists(app_ + "Ex/BaseRus.dat"));
    }

    void buildsTheBaseAndStartsRandomWordsOnIt() {
        const QString source = app_ + "text.txt";
        // Each piece tests one rule: the hyphen at a line's end joins "пере" and "ход" even across
        // an empty line, the one inside "кто-то" stays, "12" and the Latin "ab" are dropped,
        // capitals become small, and a repeated word is kept twice.
        uitest::WriteFile(source, "Ёлка, кто-то пере-\n\nход... 12 ab\nкот кот\n");
        QString title;
        uitest::AnswerFileDialog(source, &title);
        form_->mnuLoadFromFile->trigger();
        QCOMPARE(uitest::ReadRecords(app_ + "Ex/BaseRus.dat"),
                 QStringList({"ёлка", "кто-то", "переход", "кот", "кот"}));
        QCOMPARE(int(form_->State().ExerciseCode), int(kCodeWordLine));
        // Cursor positions count from 1, so this is the first character of a fresh line.
        QCOMPARE(form_->State().CursorPos, 1);
        for (const QString& w : form_->Edit1->text().split(u' ')) {
            // A line may capitalise a word and put a full stop or comma after it. One such mark is
            // cut off before the lookup, so "Кот." is looked up as "Кот".
            QVERIFY2(QStringList(
                         {"Ёлка", "ёлка", "Кто-то", "кто-то", "Переход", "переход", "Кот", "кот"})
                         .contains(w.chopped(w.endsWith(u'.') || w.endsWith(u',') ? 1 : 0)),
                     qPrintable(w));
        }
        // The progress window must be destroyed, not just hidden, or each build would leave one
        // behind under the main window.
        QVERIFY(form_->findChildren<TProgressForm*>().isEmpty());
        // With no earlier base there is nothing to back up, so the one file is the new base
        // itself.
        QVERIFY(QDir(app_ + "Ex").entryList(QDir::Files).size() == 1);  // no leftovers
    }

    void secondBuildKeepsTheFirstBaseAsTheBackup() {
        const QString source = app_ + "text.txt";
        uitest::WriteFile(source, "первый\n");
        QString title;
        uitest::AnswerFileDialog(source, &title);
        form_->mnuLoadFromFile->trigger();
        // The same path gets new contents, so only the text read tells the two builds apart.
        uitest::WriteFile(source, "второй\n");
        uitest::AnswerFileDialog(source, &title);
        form_->mnuLoadFromFile->trigger();
        QCOMPARE(uitest::ReadRecords(app_ + "Ex/BaseRus.dat"), QStringList{"второй"});
        // The backup holds what the base held before the second build, not a copy of the new one.
        QCOMPARE(uitest::ReadRecords(app_ + "Ex/BaseRus.bak"), QStringList{"первый"});
    }

    // A backup that cannot be made is told while the build goes on: the box comes above the
    // progress window, which stays on top of the others.
    void backupFailureIsShownAboveTheProgressWindow() {
        WriteBase("BaseRus.dat", {"кот"});
        // A folder with something in it stands where the backup should go. It can be neither
        // overwritten by a file nor removed as an empty folder, so making the backup fails.
        QVERIFY(QDir(app_ + "Ex").mkpath("BaseRus.bak/inside"));
        const QString source = app_ + "text.txt";
        uitest::WriteFile(source, "первый\n");
        QString title;
        uitest::AnswerFileDialog(source, &title);
        // Created before the build, so it is ready when the message box appears in the middle of
        // it.
        uitest::BoxAnswerer boxes;
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
        form_->mnuLoadFromFile->trigger();
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts.front().contains("BaseRus.bak"), qPrintable(boxes.texts.front()));
        // Lists the windows lying over the box. It must be empty, since a box hidden by the
        // progress window could not be answered by a user.
        QCOMPARE(boxes.covered_by.front(), QStringList());
        QCOMPARE(uitest::ReadRecords(app_ + "Ex/BaseRus.dat"), QStringList{"первый"});
    }

    // The file dialog is wide enough for its Russian column headers and a typical book's name,
    // and still wholly on a screen of 800 x 600.
    void fileDialogFitsItsRussianTexts() {
        const QString name = QStringLiteral("Толстой Л. Н. — Война и мир, том 1.txt");
        uitest::WriteFile(app_ + name, "слово\n");
        // Problems are collected here and checked after the dialog has closed. A failing QVERIFY
        // inside the callback would only return from the callback and leave the dialog open.
        QStringList cut;
        QRect frame;
        uitest::WithFileDialog([&](QFileDialog* dialog) {
            dialog->setDirectory(app_);
            auto* view = dialog->findChild<QTreeView*>();
            QTest::qWait(200);  // the folder is read by a thread of the dialog's
            frame = dialog->frameGeometry();
            // The columns exist only in the detailed view, so a dialog in plain list view counts
            // as a failure.
            if (!view || !view->isVisible()) {
                cut << "no list of files with columns";
            } else {
                QHeaderView* header = view->header();
                for (int i = 0; i < header->count(); ++i) {
                    // Hidden columns are skipped. For the others the width in use is compared with
                    // the width the header itself says the text needs.
                    if (!header->isSectionHidden(i) &&
                        header->sectionSize(i) < (header->*kContentsSize)(i).width()) {
                        cut << header->model()->headerData(i, Qt::Horizontal).toString();
                    }
                }
                // The first column shows the file's icon beside its name, so the icon and 24
                // pixels of room are added to the width of the text.
                const int needed =
                    view->fontMetrics().horizontalAdvance(name) + view->iconSize().width() + 24;
                if (header->sectionSize(0) < needed) {
                    cut << name;
                }
            }
            // Cancelling lets trigger() return without starting a build.
            dialog->reject();
        });
        form_->mnuLoadFromFile->trigger();
        QCOMPARE(cut, QStringList());
        // Only the size matters, so the frame is moved to the corner before it is compared with
        // the screen of 800 x 600.
        QVERIFY2(QRect(0, 0, 800, 600).contains(QRect(QPoint(0, 0), frame.size())),
                 qPrintable(QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height())));
    }

    void missingSourceIsReportedWithItsName() {
        const QString source = app_ + "nowhere.txt";
        QString title;
        uitest::AnswerFileDialog(source, &title);
        uitest::BoxAnswerer boxes;
        form_->mnuLoadFromFile->trigger();
        // Three lines: what failed, the path as it was chosen, and the reason.
        QCOMPARE(boxes.texts, QStringList{"Ошибка открытия файла:\n" + source +
                                          "\nНет такого файла или каталога"});
        QCOMPARE(boxes.icons, QList<QMessageBox::Icon>{QMessageBox::Critical});
        // A source that cannot be opened must not leave a base behind, not even an empty one.
        QVERIFY(!QFile::exists(app_ + "Ex/BaseRus.dat"));
    }

    void commandsKeysAndCloseWaitForTheBuild() {
        QString text;
        // Long enough for the 1 ms timer to fire while the build is running. The 3000 lines of
        // three words give the 9000 records counted below.
        for (int i = 0; i < 3000; ++i) {
            text += QStringLiteral("слово другое третье\n");
        }
        const QString source = app_ + "long.txt";
        uitest::WriteFile(source, text.toUtf8());
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
        form_->mnuCryptABCsmall->trigger();
        // Copied, because the build shows a waiting text and later starts a new line.
        const std::string line_before = form_->State().CurrentLine;
        bool seen_building = false;
        bool close_refused = false;
        // Empty until the probe has run, so a probe that stopped halfway is told apart from one
        // that found nothing changed.
        std::optional<ExerciseSnapshot> after_typing, after_commands;
        QString shown_while_building;
        QTimer probe;
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            // The probe can fire before the build starts and again after its first run. It acts
            // once, at the first tick that finds a build going on.
            if (!form_->Building() || seen_building) {
                return;
            }
            // Set before anything else, because the actions below may process events and let the
            // timer fire again inside this very call.
            seen_building = true;
            shown_while_building = form_->Edit1->text();
            // The whole line: its last key would make the next line.
            for (char c : line_before) {
                // The line is in Windows-1251, one byte per character, so each byte is turned into
                // a single Unicode character for the key event.
                uitest::TypeChar(form_, ToQ(std::string(1, c)).front());
            }
            // Taken between the keys and the commands, so a failure shows which of the two got
            // through to the exercise.
            after_typing = ExerciseSnapshot::Of(*form_);
            form_->mnuCryptFigures->trigger();
            form_->mnuLangEng->trigger();
            form_->mnuSlogTwo->trigger();
            after_commands = ExerciseSnapshot::Of(*form_);
            // close() returns false when the window declines to close. The wish is remembered and
            // carried out after the build, as checked at the end.
            close_refused = !form_->close();
        });
        probe.start();
        QString title;
        uitest::AnswerFileDialog(source, &title);
        // Returns only when the build has ended. The timer fires in between because the build
        // keeps processing events.
        form_->mnuLoadFromFile->trigger();
        probe.stop();
        QVERIFY(seen_building);
        QCOMPARE(shown_while_building, QStringLiteral("Подождите. Создается файл \"BaseRus.dat\""));
        QVERIFY(after_typing.has_value() && after_commands.has_value());
        QCOMPARE(ToQ(after_typing->line), ToQ(line_before));
        // The whole line was typed, so any key that got through would have raised this count.
        QCOMPARE(after_typing->letters, 0u);
        QCOMPARE(after_typing->code, 0);
        QVERIFY(after_typing->chars == RusABCsmall);
        // Three menu commands were triggered between the two snapshots, and none may leave a
        // trace.
        QCOMPARE(*after_commands, *after_typing);
        QVERIFY(close_refused);
        // The switch to English was dropped, not postponed: Russian is still chosen after the
        // build.
        QVERIFY(form_->mnuLangRus->isChecked());
        QCOMPARE(int(form_->State().ExerciseCode), int(kCodeWordLine));
        QCOMPARE(form_->State().LetterCount, 0u);
        // All 9000 words are there although only three are different, so the base keeps
        // repetitions.
        QCOMPARE(uitest::ReadRecords(app_ + "Ex/BaseRus.dat").size(), 9000);
        // The close asked for during the build happens once it has ended.
        QTRY_VERIFY(!form_->isVisible());
        QVERIFY(QFile::exists(app_ + "Kalvexo.ini"));
    }

    // Whatever ends a build early, the exercise that ran goes on exactly as it was, and the
    // base and its backup are untouched.
    void failedBuildLeavesTheExerciseAsItWas_data() {
        QTest::addColumn<bool>("words");  // random words running, else small letters
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("message");  // "@" stands for the source's path
        // QtTest calls the data function before init(), so app_ has to be set by then and the
        // files themselves are written in the test.
        const QString missing = app_ + "nowhere.txt";
        const QString english = app_ + "english.txt";
        // This file opens without trouble, but reading from its beginning fails, since no memory
        // is mapped at address 0. That separates a failed read from a failed open.
        const QString unreadable = QStringLiteral("/proc/self/mem");
        // Two running exercises with three sources each give six rows. With random words running
        // the base file is in use by the exercise, with small letters it is not.
        for (bool words : {false, true}) {
            const char* running = words ? "random words" : "small letters";
            QTest::addRow("%s, source missing", running)
                << words << missing << "Ошибка открытия файла:\n@";
            QTest::addRow("%s, no word of the language", running)
                << words << english << "В файле нет ни одного слова для базы:\n@";
            QTest::addRow("%s, source unreadable", running)
                << words << unreadable << "Не удалось прочитать файл «@».\n";
        }
    }
    void failedBuildLeavesTheExerciseAsItWas() {
        QFETCH(bool, words);
        QFETCH(QString, source);
        QFETCH(QString, message);
        const QStringList base_words{"кот", "дом", "лес"};
        WriteBase("BaseRus.dat", base_words);
        // Contents that no build would write, so any replacement of the backup shows.
        uitest::WriteFile(app_ + "Ex/BaseRus.bak", "давний");
        // Holds English words and a number but nothing Russian, so the text is read to its end and
        // yields no word.
        uitest::WriteFile(app_ + "english.txt", "Only English words here, 2004.\n");
        const QByteArray base = uitest::ReadFile(app_ + "Ex/BaseRus.dat");
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
        (words ? form_->mnuTypeRandWords : form_->mnuCryptABCsmall)->trigger();
        const QString line = form_->Edit1->text();
        // One right key and one wrong key take the letter count, the error count and the cursor
        // off their starting values. An exercise that was restarted instead of kept would then
        // differ from the snapshot.
        uitest::TypeChar(form_, line[0]);
        uitest::TypeChar(form_, u'9');  // wrong in either exercise
        const ExerciseSnapshot before = ExerciseSnapshot::Of(*form_);

        QString title;
        uitest::AnswerFileDialog(source, &title);
        // The box is answered with OK, so trigger() can return after the failure has been
        // reported.
        uitest::BoxAnswerer boxes({QMessageBox::Ok});
        form_->mnuLoadFromFile->trigger();

        QCOMPARE(boxes.texts.size(), 1);
        QCOMPARE(boxes.covered_by.front(), QStringList());
        // The dialog may give the name with its links resolved.
        const QString shown = boxes.texts.front();
        // Only the beginning is compared, because the reason may follow. The second form is for
        // names with links in them: /proc/self/mem resolves to a path with the process number in
        // place of "self".
        QVERIFY2(shown.startsWith(QString(message).replace("@", source)) ||
                     shown.startsWith(
                         QString(message).replace("@", QFileInfo(source).canonicalFilePath())),
                 qPrintable(shown));
        // Covers the counters, the open word file and the texts on screen in one comparison.
        QCOMPARE(ExerciseSnapshot::Of(*form_), before);
        QCOMPARE(uitest::ReadFile(app_ + "Ex/BaseRus.dat"), base);
        QCOMPARE(uitest::ReadFile(app_ + "Ex/BaseRus.bak"), QByteArray("давний"));
        QVERIFY(form_->findChildren<TProgressForm*>().isEmpty());

        // Typed to its end, the line is followed by one of the same exercise.
        for (QChar c : line.mid(1)) {
            uitest::TypeChar(form_, c);
        }
        // Still the one box from the failed build: typing to the end of the line must not bring up
        // another message.
        QCOMPARE(boxes.texts.size(), 1);
        QCOMPARE(form_->State().CursorPos, 1);
        const QString next = form_->Edit1->text();
        QVERIFY(!next.isEmpty());
        if (words) {
            // The new line must draw on the old base, so each of its words has to be one of the
            // three written above.
            for (const QString& w : next.split(u' ')) {
                QVERIFY2(base_words.contains(w), qPrintable(next));
            }
        } else {
            for (QChar c : next) {
                QVERIFY2(c == u' ' || (c >= u'а' && c <= u'я'), qPrintable(next));
            }
        }
    }

    // The texts and the layout that a build shows, in either language.
    void whatABuildShows_data() {
        QTest::addColumn<bool>("english");
        // The key under which the value is stored in ProgressWatcher::seen, so a row's spelling
        // must match the one used there.
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("expected");
        QTest::newRow("caption") << false << "caption"
                                 << "Процесс пошел...";
        // One text for each pass of the build, in the order shown, joined by " | ".
        QTest::newRow("pass labels")
            << false << "labels"
            << "Выбрасываем все ненужные знаки... | Преобразование файла в приемлемый формат...";
        QTest::newRow("wait text, Russian") << false << "line"
                                            << "Подождите. Создается файл \"BaseRus.dat\"";
        QTest::newRow("wait text, English") << true << "line"
                                            << "Подождите. Создается файл \"BaseEng.dat\"";
        QTest::newRow("dialog title, English") << true << "title"
                                               << "Откройте *.TXT файл с английскими символами";
        QTest::newRow("file types") << false << "file types"
                                    << "Текстовой файл (*.txt) | Все файлы (*.*)";
        QTest::newRow("client area") << false << "client"
                                     << "329x75";
        // Position, size, range and text format of the gauge in the form that ProgressWatcher
        // writes.
        QTest::newRow("gauge") << false << "gauge"
                               << "8,24 313x25 0-100 %p%";
        QTest::newRow("label top") << false << "label top"
                                   << "8";
        QTest::newRow("label centred") << false << "label centred"
                                       << "yes";
        QTest::newRow("tool window on top") << false << "tool window on top"
                                            << "yes";
        QTest::newRow("over the main window") << false << "over the main window"
                                              << "yes";
    }
    void whatABuildShows() {
        QFETCH(bool, english);
        QFETCH(QString, what);
        QFETCH(QString, expected);
        const QString source = app_ + "text.txt";
        // Holds words of both languages, so the same source gives a base whichever language the
        // row selects.
        uitest::WriteFile(source, "дом кот\nhouse cat\n");
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
        if (english) {
            form_->mnuLangEng->trigger();
        }
        ProgressWatcher watcher;
        uitest::WithFileDialog([&](QFileDialog* dialog) {
            // Stored beside the watcher's own notes, so that one comparison at the end serves
            // every row.
            watcher.seen["title"] = dialog->windowTitle();
            watcher.seen["file types"] = FilterEntries(dialog).join(" | ");
            dialog->selectFile(source);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object system.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        form_->mnuLoadFromFile->trigger();
        watcher.seen["labels"] = watcher.labels.join(" | ");
        // operator[] gives an empty string for a name that was not noted, so a row with a mistyped
        // key fails the comparison and does not crash.
        QCOMPARE(watcher.seen[what], expected);
    }

    // "Все файлы (*.*)" lists every file, names without a dot too.
    void fileTypesList_data() {
        // The place of the entry in the dialog's list of file types, counted from 0, which is also
        // the number of times the Down key is pressed.
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("text files") << 0 << QStringList{"a.txt"};
        // Listed in the order that QStringList::sort gives, where capitals come before small
        // letters.
        QTest::newRow("all files") << 1 << QStringList{"README", "a.txt", "b.dat", "book"};
    }
    void fileTypesList() {
        QFETCH(int, type);
        QFETCH(QStringList, listed);
        const QString folder = app_ + "pick/";
        QDir().mkpath(folder);
        for (const char* name : {"README", "a.txt", "b.dat", "book"}) {
            uitest::WriteFile(folder + name, "дом");
        }
        form_->show();
        // Filled in the callback and compared after the dialog has closed, since a check that
        // failed inside it would leave the dialog open.
        QStringList seen;
        uitest::WithFileDialog([&](QFileDialog* dialog) {
            dialog->setDirectory(folder);
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            for (int i = 0; i < type; ++i) {
                QTest::keyClick(types, Qt::Key_Down);  // as the user picks it
            }
            auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
            // The folder is read in the background: wait until the list stops changing.
            QStringList last;
            // Ends after 20 equal readings in a row, 10 ms apart, about 200 ms without a change.
            // An empty reading sets the count back to 0, so a folder not read yet is not taken for
            // an empty one.
            for (int settled = 0; settled < 20; QTest::qWait(10)) {
                seen.clear();
                // Rows are counted below the view's root index, which stands for the folder shown;
                // the model itself may hold other folders too.
                for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
                    const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
                    // Qt's file model can keep names that do not fit the filter as disabled
                    // entries, so only enabled ones count as listed.
                    if (index.flags() & Qt::ItemIsEnabled) {
                        seen << index.data().toString();
                    }
                }
                // Sorted so that neither the view's order nor the order of reading matters for the
                // comparison.
                seen.sort();
                settled = seen == last && !seen.isEmpty() ? settled + 1 : 0;
                last = seen;
            }
            dialog->reject();
        });
        form_->mnuLoadFromFile->trigger();
        QCOMPARE(seen, listed);
    }

    // A word list that cannot be deleted is reported in a box without an icon; the build
    // goes on.
    void undeletableWordListIsReportedInAPlainBox() {
        const QString source = app_ + "text.txt";
        uitest::WriteFile(source, "дом кот\n");
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
        ProgressWatcher watcher;
        watcher.on_label = [this](const QString& label) {
            // The first pass has ended when the second label appears, which is the moment to swap
            // the list. At the first label the callback does nothing.
            if (label != "Преобразование файла в приемлемый формат...") {
                return;
            }
            // The list is read by then; its name now stands for something else.
            QDir ex(app_ + "Ex");
            // The names are gathered before the loop starts, so the renaming and the new folder do
            // not disturb it.
            for (const QString& name : ex.entryList({"kalvexo-words-*"}, QDir::Files)) {
                // A folder now has the list's name and the list lives on as "moved". When the
                // build comes to delete its list, it finds something else under that name.
                QVERIFY(ex.rename(name, "moved"));
                QVERIFY(ex.mkdir(name));
            }
        };
        QString title;
        uitest::AnswerFileDialog(source, &title);
        uitest::BoxAnswerer boxes({QMessageBox::Ok});
        form_->mnuLoadFromFile->trigger();
        // The text, the word list's name and the reason, a line each.
        QCOMPARE(boxes.texts.size(), 1);
        const QStringList lines = boxes.texts.front().split('\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("Не удалось удалить файл!"));
        // The part of the name after "kalvexo-words-" is not fixed, so only the beginning is
        // compared.
        QVERIFY2(lines[1].startsWith(app_ + "Ex/kalvexo-words-"), qPrintable(lines[1]));
        QCOMPARE(lines[2], QStringLiteral("Файл подменён другим"));
        // A failed source is reported with the critical icon; here the build goes on, and the box
        // has no icon and a single button.
        QCOMPARE(boxes.icons, QList<QMessageBox::Icon>{QMessageBox::NoIcon});
        QCOMPARE(boxes.button_counts, QList<int>{1});
        // The base is complete and in use in spite of the message: both words are there, in the
        // order of the source.
        QCOMPARE(uitest::ReadRecords(app_ + "Ex/BaseRus.dat"), QStringList({"дом", "кот"}));
        QCOMPARE(int(form_->State().ExerciseCode), int(kCodeWordLine));
    }
};

KALVEXO_TEST_MAIN(BuilderTest)

#include "builder_test.moc"
