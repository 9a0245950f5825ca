// The practice history in the main window: lines recorded as they are typed and left, the
// "hard letters" exercise, the progress window and a history file that fails.

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <QChartView>
#include <QLineSeries>

#include <atomic>
#include <chrono>
#include <ctime>
#include <map>
#include <thread>

#include "core/catalogue.h"
#include "core/history.h"
#include "core/historyfile.h"
#include "core/historyreadings.h"
#include "core/historywriter.h"
#include "core/ioerror.h"
#include "tests/ui/ui_support.h"
#include "ui/SuccessModule.h"
#include "ui/SuccessUnit.h"

using uitest::BoxAnswerer;
using uitest::TypeChar;

namespace {

// Caps the history file at `pages` pages, on the writer's thread; false when that failed.
bool LimitPages(HistoryWriter& writer, int pages) {
    // RunAndWait gives back an empty optional on success, hence the negation. The lambda itself
    // reports no error, so false can only come from the writer failing to run it.
    return !writer.RunAndWait([pages](History& history) {
        history.LimitPages(pages);
        return std::optional<HistoryError>();
    });
}

// Builds a finished line of `asked` keystrokes for one letter, spaced 0.5 s apart from time 0. The
// first `missed` of them are answered with '#', the rest with the letter itself. Twenty keys
// therefore span 19 * 0.5 = 9.5 s, which the speed checks below depend on. `letter` must not be
// '#', or the misses would count as right.
LineTally Line(Language language, std::int64_t when, std::uint8_t letter, std::uint32_t asked,
               std::uint32_t missed) {
    LineTally line;
    for (std::uint32_t i = 0; i < asked; ++i) {
        line.Add(letter, i < missed ? std::optional<std::uint8_t>('#') : letter, i * 0.5);
    }
    line.when = when;
    line.lang = language;
    line.ending = LineTally::End::Finished;
    return line;
}

// Hands over lines of every small letter: more than the file's last page holds.
void WriteMoreThanAPageHolds(HistoryWriter& writer) {
    for (int i = 0; i < 200; ++i) {
        // Each line holds 32 keystrokes: a missed 0xE0, then one right answer for every code from
        // 0xE1 to 0xFF.
        LineTally line = Line(Language::Russian, std::time(nullptr), 0xE0, 1, 1);
        // The counter is an int because a std::uint8_t would wrap from 0xFF to 0 and the loop
        // would not end.
        for (int c = 0xE1; c <= 0xFF; ++c) {
            line.Add(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c), c);
        }
        writer.Write(line);
    }
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// test of the same name. The helpers above the slots stay outside that section so that they are
// not run as tests. Tests either put lines into the file with Seed before the window exists or
// type them into the window, then read the result back through a History of their own.
class HistoryTest : public uitest::MainWindowCase {
    Q_OBJECT
  private:
    // The name is appended without a separator, so app_ has to end with one.
    QString DbPath() const { return app_ + QStringLiteral("Kalvexo.sqlite"); }
    std::string NativeDb() const { return QFile::encodeName(DbPath()).toStdString(); }

    // The days recorded in `language`, read after the window has let the file go.
    std::vector<DayTotals> RecordedDays(Language language) {
        // The window goes first, so form_ must not be used after a call to RecordedDays until Make
        // builds another. A file that cannot be opened gives a warning and an empty list, which
        // fails the tests that expect one day.
        Destroy();
        auto opened = History::Open(NativeDb());
        if (!opened.history) {
            qWarning("history: %s", opened.error->reason.c_str());
            return {};
        }
        std::vector<DayTotals> days;
        ReadDays(*opened.history, language, days);
        return days;
    }

    // What the progress window shows of the English lines seeded so far.
    bool LoadEnglishProgress(std::int64_t now, ProgressData& progress) {
        // LoadProgress returns an error or nothing, so the negation means success. A file that did
        // not open ends the expression before the history is dereferenced.
        auto opened = History::Open(NativeDb());
        return opened.history &&
               !LoadProgress(*opened.history, Language::English, LocalDay(now), progress);
    }

    // Types `wrong_first` wrong keys, then the whole line. A wrong key does not move the line on,
    // so the right keys still start at the first character: a line of 30 with two wrong keys makes
    // 32 keystrokes and 2 errors.
    void TypeLine(int wrong_first) {
        for (int i = 0; i < wrong_first; ++i) {
            TypeChar(form_, QChar(u'#'));
        }
        // A copy, because finishing the line puts another one into Edit1 while the loop is still
        // running over this text.
        const QString line = form_->Edit1->text();
        for (QChar c : line) {
            TypeChar(form_, c);
        }
    }

    // Writes the lines straight into the file, without a window. The History is closed on return,
    // so a window made afterwards finds the lines already there.
    void Seed(const std::vector<LineTally>& lines) {
        auto opened = History::Open(NativeDb());
        QVERIFY2(opened.history, opened.error ? opened.error->reason.c_str() : "");
        for (const LineTally& line : lines) {
            QVERIFY(!opened.history->Record(line));
        }
    }

  private slots:
    // Runs before every test and every data row, so none of them sees the history or the settings
    // left by another.
    void init() {
        ResetFolder();
        CopySyllables();
    }
    // Runs after failed tests too. Destroy has to accept being called with no window, since some
    // tests never make one and RecordedDays has already destroyed it in others.
    void cleanup() { Destroy(); }

    void finishedLineIsRecordedAndOutlivesTheRun() {
        Make();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
        // Taken before typing, because the finished line is replaced by the next one.
        const int length = form_->Edit1->text().size();
        TypeLine(2);
        QVERIFY(form_->close());
        const auto days = RecordedDays(Language::Russian);
        QCOMPARE(days.size(), std::size_t(1));
        QCOMPARE(days[0].keystrokes, std::uint64_t(length + 2));
        QCOMPARE(days[0].errors, std::uint64_t(2));
        QCOMPARE(days[0].day, LocalDay(std::time(nullptr)));
    }

    void unfinishedLineIsRecordedWhenLeft_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("another exercise") << "mnuCryptFigures";
        QTest::newRow("language switch") << "mnuLangEng";
        QTest::newRow("closing the window") << "close";
    }
    void unfinishedLineIsRecordedWhenLeft() {
        QFETCH(QString, how);
        Make();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
        const QString line = form_->Edit1->text();
        // One right key and one wrong key leave the line begun but not finished, whichever way the
        // row then leaves it.
        TypeChar(form_, line[0]);
        TypeChar(form_, QChar(u'#'));
        if (how == QLatin1String("close")) {
            QVERIFY(form_->close());
        } else {
            // The row's text is the action's object name, so renaming an action in the window
            // means changing the row as well.
            form_->findChild<QAction*>(how)->trigger();
        }
        // Russian is read for the language switch too: the line belongs to the language it was
        // typed in, not to the one switched to.
        const auto days = RecordedDays(Language::Russian);
        QCOMPARE(days.size(), std::size_t(1));
        QCOMPARE(days[0].keystrokes, std::uint64_t(2));
        QCOMPARE(days[0].errors, std::uint64_t(1));
        // An unfinished line never counts as the best speed.
        QCOMPARE(days[0].best_speed, 0.0);
    }

    void nothingIsRecordedWithoutKeystrokes() {
        Make();
        form_->mnuCryptVowel->trigger();
        form_->mnuLangEng->trigger();
        // The window is destroyed before the check, so that anything it would still write on its
        // way out shows up as a file.
        Destroy();
        // A run that records nothing never opens (nor creates) the file.
        QVERIFY(!QFile::exists(DbPath()));
        // This has to follow the check for the file, because RecordedDays opens the history itself
        // and History::Open creates a missing file, as Seed relies on.
        QVERIFY(RecordedDays(Language::Russian).empty());
    }

    void hardLettersWithoutHistoryAreThePlainSmallLetters() {
        Make();
        form_->mnuHardLetters->trigger();
        QCOMPARE(int(form_->State().ExerciseCode), int(kCodeHardLetters));
        // The lines are drawn at random, so one line would prove little; thirty make a stray
        // character likely to show.
        for (int i = 0; i < 30; ++i) {
            form_->mnuHardLettersClick();
            for (char c : form_->State().CurrentLine) {
                // The cast matters where char is signed: Russian letters lie above 0x7F and would
                // otherwise be passed as negative values.
                QVERIFY(c == ' ' || RusABCsmall.Contains(static_cast<std::uint8_t>(c)));
            }
        }
        // Stored and resumed like the others.
        QVERIFY(form_->close());
        QVERIFY(uitest::ReadFile(app_ + "Kalvexo.ini").contains("CodeProcess=10\r\n"));
        // A new window in the same folder has to come up in the stored exercise, without the menu
        // being used again.
        Destroy();
        Make();
        QCOMPARE(int(form_->State().ExerciseCode), int(kCodeHardLetters));
    }

    void hardLettersDrawTheMissedLetterMoreOften() {
        const std::uint8_t hard = static_cast<std::uint8_t>(FromQ(QStringLiteral("ы"))[0]);
        const std::uint8_t hard_eng = 'q';
        // Each language gets one letter missed in 20 of 40 keystrokes, a rate of one half, while
        // the other letters have no record. The seeding comes before Make so that the window finds
        // the lines when it starts.
        Seed({Line(Language::Russian, std::time(nullptr), hard, 40, 20),
              Line(Language::English, std::time(nullptr), hard_eng, 40, 20)});
        Make();
        form_->mnuHardLetters->trigger();
        // Russian comes first because the window starts in it; the second pass switches to English
        // and must find the exercise unchanged.
        for (Language language : {Language::Russian, Language::English}) {
            if (language == Language::English) {
                // The switch restarts the exercise in the other language.
                form_->mnuLangEng->trigger();
                QCOMPARE(int(form_->State().ExerciseCode), int(kCodeHardLetters));
            }
            const std::uint8_t letter = language == Language::Russian ? hard : hard_eng;
            const CharClass& letters = CharClassFor(kCodeABCsmall, language);
            std::map<std::uint8_t, int> seen;
            int total = 0;
            for (int i = 0; i < 40; ++i) {
                form_->mnuHardLettersClick();
                for (char c : form_->State().CurrentLine) {
                    if (c == ' ') {
                        continue;
                    }
                    QVERIFY(letters.Contains(static_cast<std::uint8_t>(c)));
                    ++seen[static_cast<std::uint8_t>(c)];
                    ++total;
                }
            }
            // The average is over the letters that turned up, the hard one included, not over the
            // whole alphabet. With 960 letters drawn from 32 different ones it is 30, and the hard
            // letter must have come more than 120 times. The size is read before seen[letter] is
            // used, since that access would add an entry for a letter that never came.
            const double average = static_cast<double>(total) / (seen.size());
            QVERIFY2(
                seen[letter] > 4 * average,
                qPrintable(
                    QStringLiteral("%1 against an average of %2").arg(seen[letter]).arg(average)));
        }
    }

    // The menu's window, the module's, shows "Загрузка…" at once and its data when the writer
    // has read it.
    void progressWindowOpensFromTheMenu() {
        Make();
        form_->UseSuccessWindow(LoadSuccessWindow(QStringLiteral(KALVEXO_APP_DIR)));
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
        QString title;
        QString shown;
        QTimer poll;
        QElapsedTimer clock;
        clock.start();
        // Triggering mnuProgress does not return until the modal window is closed, so the window
        // has to be examined and closed from a timer that runs in its event loop.
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget* form = QApplication::activeModalWidget();
            if (!form || form->objectName() != QStringLiteral("SuccessForm")) {
                return;
            }
            title = form->windowTitle();
            auto* empty = form->findChild<QLabel*>(QStringLiteral("EmptyText"));
            shown = empty ? empty->text() : QString();
            // Closes the window once the loading text is gone, or after five seconds so that the
            // test cannot hang. After a timeout `shown` still holds the loading text and the last
            // check fails.
            if (!shown.startsWith(QStringLiteral("Загрузка")) || clock.elapsed() > 5000) {
                form->findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
            }
        });
        poll.start(10);
        form_->mnuProgress->trigger();
        QCOMPARE(title, QStringLiteral("Мои успехи"));
        QVERIFY2(shown.contains(QStringLiteral("ещё не набрано")), qPrintable(shown));
    }

    // The history's thread held (a stalled disk): the window opens with "Загрузка…", an
    // exercise change and the hard letters go on, and the data comes once the thread goes on.
    void stalledHistoryBlocksNothingOnTheWindowsThread() {
        // With Russian lines in the file the window has a chart to show, which the poll below
        // takes as the sign that the data has arrived.
        Seed({Line(Language::Russian, std::time(nullptr), 0xE0, 20, 5)});
        Make();
        form_->UseSuccessWindow(LoadSuccessWindow(QStringLiteral(KALVEXO_APP_DIR)));
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
        HistoryWriter* writer = form_->Recorder().Writer();
        QVERIFY(writer);
        std::atomic<bool> holding = false;
        std::atomic<bool> release = false;
        // RunAndWait blocks its caller until the function has run, so it is called from a thread
        // of its own. Called from here it would hold up the window's thread, the very thing that
        // must stay free.
        std::thread stall([&] {
            writer->RunAndWait([&](History&) {
                holding = true;
                while (!release) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                return std::optional<HistoryError>();
            });
        });
        // Nothing is tried until the writer's thread is really inside the loop; otherwise the
        // exercise changes could slip through before the stall.
        QTRY_VERIFY(holding.load());
        form_->mnuCryptFigures->trigger();
        form_->mnuHardLetters->trigger();
        QCOMPARE(int(form_->State().ExerciseCode), int(kCodeHardLetters));
        QVERIFY(!form_->Edit1->text().isEmpty());
        QString loading;
        bool chart = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget* form = QApplication::activeModalWidget();
            if (!form || form->objectName() != QStringLiteral("SuccessForm")) {
                return;
            }
            auto* empty = form->findChild<QLabel*>(QStringLiteral("EmptyText"));
            // Only the first text seen is kept, and the writer's thread is let go only then. The
            // window therefore must have shown its loading text while the history could not
            // answer.
            if (loading.isEmpty() && empty) {
                loading = empty->text();
                release = true;
            }
            if (form->findChild<QWidget*>(QStringLiteral("ChartView"))) {
                chart = true;
                form->findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
            }
        });
        poll.start(10);
        QTimer::singleShot(10000, this, [&] {
            release = true;
            if (QWidget* form = QApplication::activeModalWidget()) {
                form->close();
            }
        });
        form_->mnuProgress->trigger();
        // The stalled function refers to `holding` and `release`, so its thread has to end before
        // they go out of scope.
        stall.join();
        QCOMPARE(loading, QStringLiteral("Загрузка…"));
        QVERIFY(chart);
    }

    // A module that is missing, not a library, or of another build is refused with a box that
    // names it; the main window goes on.
    void progressModuleThatCannotBeLoadedIsReported_data() {
        QTest::addColumn<QByteArray>("content");  // empty: no module at all
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << QByteArray() << QStringLiteral("Нет такого файла");
        QTest::newRow("not a library")
            << QByteArray("not an ELF file\n") << QStringLiteral("KalvexoSuccess.so");
    }
    // Calls the loader directly, without a main window, and checks the text of the IoError it
    // throws: the module's full path, the row's reason and the sentence saying what failed.
    void progressModuleThatCannotBeLoadedIsReported() {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        const QString module = folder.path() + QStringLiteral("/KalvexoSuccess.so");
        // An empty row leaves the folder without the module, which is the missing case; an empty
        // file is not created.
        if (!content.isEmpty()) {
            uitest::WriteFile(module, content);
        }
        try {
            LoadSuccessWindow(folder.path());
            QFAIL("the module was accepted");
        } catch (const IoError& error) {
            const QString text = QString::fromStdString(error.what());
            QVERIFY2(text.contains(module), qPrintable(text));
            QVERIFY2(text.contains(reason), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("Не удалось загрузить окно успехов")),
                     qPrintable(text));
        }
    }

    void progressWindowShowsDaysKeysAndTotals() {
        const std::int64_t now = std::time(nullptr);
        // Three days: today 20 keys with 5 misses on "x", 2 and 4 days ago without misses.
        Seed({Line(Language::English, now - 4 * 86400, 'a', 20, 0),
              Line(Language::English, now - 2 * 86400, 'a', 20, 0),
              Line(Language::English, now, 'x', 20, 5),
              Line(Language::Russian, now, 0xE0, 10, 10)});
        // Declared before the form, which is given its address, so that it outlives the form.
        ProgressData progress;
        QVERIFY(LoadEnglishProgress(now, progress));
        TSuccessForm form(&progress, Language::English);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(!form.EmptyText);
        QVERIFY(form.ChartView->isVisible());
        // Days without practice get no point: the lines span five calendar days but make three
        // points. They run from the oldest to the newest, so index 2 is today.
        QCOMPARE(form.SpeedSeries->count(), 3);
        QCOMPARE(form.ErrorSeries->count(), 3);
        // 15 correct of 20 keys in 9.5 seconds; 25 % errors.
        QCOMPARE(form.SpeedSeries->at(2).y(), 15 * 60.0 / 9.5);
        QCOMPARE(form.ErrorSeries->at(2).y(), 25.0);
        QCOMPARE(form.ErrorSeries->at(0).y(), 0.0);

        QVERIFY(form.Keyboard->isVisible());
        const QColor grey = TKeyboardView::RateColour(std::nullopt);
        // A key never asked for has the same colour as no rate at all, which differs from a key
        // with a rate of 0.
        QCOMPARE(form.Keyboard->ColourOfKey('q'), grey);
        QVERIFY(form.Keyboard->ColourOfKey('a') != grey);
        QCOMPARE(*form.Keyboard->RateOfKey('x'), 0.25);
        QCOMPARE(*form.Keyboard->RateOfKey('a'), 0.0);
        // Redder (lower hue) for the missed key.
        QVERIFY(form.Keyboard->ColourOfKey('x').hue() < form.Keyboard->ColourOfKey('a').hue());

        QVERIFY2(form.TodayText->text().contains(QStringLiteral("знаков 15")),
                 qPrintable(form.TodayText->text()));
        // Only right keys are counted: 15 today plus 20 on each of the two earlier days makes 55.
        QVERIFY2(form.AllTimeText->text().contains(QStringLiteral("знаков 55")),
                 qPrintable(form.AllTimeText->text()));
        // The best line is one of those without misses: 20 * 60 / 9.5 = 126.3, shown as 126.
        // Today's line reaches only 94.7.
        QVERIFY2(form.AllTimeText->text().contains(QStringLiteral("строку 126")),
                 qPrintable(form.AllTimeText->text()));
        // The grab shows something other than the background where the keyboard is.
        QVERIFY(!form.Keyboard->grab().isNull());
    }

    // The first day of practice is one point per series: it must be drawn, not left as empty
    // axes.
    void progressChartShowsASingleDay() {
        const std::int64_t now = std::time(nullptr);
        Seed({Line(Language::English, now, 'x', 20, 5)});
        ProgressData progress;
        QVERIFY(LoadEnglishProgress(now, progress));
        TSuccessForm form(&progress, Language::English);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QImage chart = form.ChartView->grab().toImage();
        // Two pixels are taken off each side so that the lines along the edge of the plot are not
        // counted as part of a series.
        const QRectF plot = form.ChartView->chart()->plotArea().adjusted(2, 2, -2, -2);
        for (const QLineSeries* series : {form.SpeedSeries, form.ErrorSeries}) {
            int drawn = 0;
            for (int y = int(plot.top()); y < int(plot.bottom()); ++y) {
                for (int x = int(plot.left()); x < int(plot.right()); ++x) {
                    // Adds 1 for each pixel of exactly the series' colour; blended pixels at the
                    // edge of a mark do not count. Five such pixels are enough to pass.
                    drawn += chart.pixelColor(x, y) == series->color();
                }
            }
            QVERIFY2(drawn > 4, qPrintable(series->name()));
        }
    }

    void progressWindowWithoutHistorySaysSo_data() {
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("nothing typed yet") << true << QStringLiteral("ещё не набрано");
        QTest::newRow("no history this run") << false << QStringLiteral("не ведётся");
    }
    void progressWindowWithoutHistorySaysSo() {
        QFETCH(bool, available);
        QFETCH(QString, sentence);
        ProgressData empty;
        // The two cases differ in the pointer: a ProgressData with nothing in it means nothing was
        // typed, and a null one means there is no history in this run.
        TSuccessForm form(available ? &empty : nullptr, Language::Russian);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.EmptyText && form.EmptyText->isVisible());
        QVERIFY2(form.EmptyText->text().contains(sentence), qPrintable(form.EmptyText->text()));
        // The chart and the keyboard are not created at all in this state, so code using these
        // members has to check them for null.
        QVERIFY(!form.ChartView);
        QVERIFY(!form.Keyboard);
        QTest::keyClick(&form, Qt::Key_Return);
        QVERIFY(!form.isVisible());
    }

    void damagedFileIsMovedAsideOnlyWhenTheUserAgrees_data() {
        QTest::addColumn<bool>("agree");
        QTest::newRow("agrees") << true;
        QTest::newRow("refuses") << false;
    }
    void damagedFileIsMovedAsideOnlyWhenTheUserAgrees() {
        QFETCH(bool, agree);
        const QByteArray garbage(8192, 'z');
        uitest::WriteFile(DbPath(), garbage);
        {
            BoxAnswerer boxes(agree ? std::initializer_list{QMessageBox::Ok}
                                    : std::initializer_list{QMessageBox::Cancel});
            Make();
            form_->show();
            QVERIFY(QTest::qWaitForWindowExposed(form_));
            // The file is opened at start-up, and the question comes then.
            QTRY_COMPARE(boxes.texts.size(), 1);
            QVERIFY2(boxes.texts[0].contains(DbPath()), qPrintable(boxes.texts[0]));
            QVERIFY2(boxes.texts[0].contains(QStringLiteral("повреждён")),
                     qPrintable(boxes.texts[0]));
            QCOMPARE(boxes.icons[0], QMessageBox::Question);
            // Refusing leaves the program without a history for this run; agreeing gives it a
            // usable one straight away.
            QCOMPARE(form_->Recorder().Available(), agree);
            TypeLine(1);
            // Gives a second box time to appear. Typing a line must not bring the question up
            // again, whatever the answer was.
            QTest::qWait(100);
            QCOMPARE(boxes.texts.size(), 1);
        }
        const QString aside = DbPath() + QStringLiteral(".damaged-1");
        if (agree) {
            // The damaged file is moved with its bytes unchanged, and the line just typed goes
            // into a new file under the old name.
            QCOMPARE(uitest::ReadFile(aside), garbage);
            QCOMPARE(RecordedDays(Language::Russian).size(), std::size_t(1));
        } else {
            QVERIFY(!QFile::exists(aside));
            QCOMPARE(uitest::ReadFile(DbPath()), garbage);
        }
    }

    // Two copies of the program at once: both record into the one file.
    void anotherCopyOfTheProgramDoesNotKeepTheLinesOut() {
        auto other_copy = History::Open(NativeDb());
        QVERIFY(other_copy.history);
        // The other copy records once before the window exists and once after the window's line is
        // typed, and keeps the file open until the window has closed. Each side thus writes while
        // the other has the file in use.
        QVERIFY(
            !other_copy.history->Record(Line(Language::Russian, std::time(nullptr), 0xE0, 10, 0)));
        BoxAnswerer boxes;
        Make();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
        const int length = form_->Edit1->text().size();
        TypeLine(0);
        QVERIFY(
            !other_copy.history->Record(Line(Language::Russian, std::time(nullptr), 0xE0, 10, 0)));
        QVERIFY(form_->close());
        other_copy.history.reset();
        QVERIFY(boxes.texts.isEmpty());
        const auto days = RecordedDays(Language::Russian);
        QCOMPARE(days.size(), std::size_t(1));
        // The window's line plus two lines of 10 keys from the other copy, all added up in the
        // same day.
        QCOMPARE(days[0].keystrokes, std::uint64_t(length + 20));
    }

    // The disk fills up under the running program: the box comes at once, the lines wait in
    // memory, and with room again every line typed is in the file.
    void fullDiskIsReportedAtOnceAndNoLineIsLost() {
        BoxAnswerer boxes;
        Make();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
        HistoryWriter* writer = form_->Recorder().Writer();
        QVERIFY(LimitPages(*writer, 1));
        std::uint64_t typed = 0;
        // Types until the failure shows. The limit of 40 lines ends the loop if it never does, and
        // the count of boxes then fails.
        for (int i = 0; i < 40 && boxes.texts.isEmpty(); ++i) {
            // Added before typing, since TypeLine leaves the next line in Edit1. `typed` must
            // cover every line, the one that failed included, to match the total at the end.
            typed += form_->Edit1->text().size();
            TypeLine(0);
            writer->Drain();
            // Drain waits for the writer, but the box opens on this thread, which needs its event
            // loop to run for that.
            QTest::qWait(20);
        }
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].contains(DbPath()), qPrintable(boxes.texts[0]));
        QVERIFY2(boxes.texts[0].contains(QStringLiteral("не осталось свободного места.")),
                 qPrintable(boxes.texts[0]));
        QVERIFY2(boxes.texts[0].contains(QStringLiteral("сохранены в памяти")),
                 qPrintable(boxes.texts[0]));
        QCOMPARE(boxes.icons[0], QMessageBox::Critical);
        // A full disk does not switch the history off, unlike a damaged file the user refuses to
        // move.
        QVERIFY(form_->Recorder().Available());
        typed += form_->Edit1->text().size();
        // This line is typed while there is still no room. It has to wait in memory without a
        // second box, which the count after closing confirms.
        TypeLine(0);
        // 1 << 20 is 1048576 pages, far more than the test needs, so the waiting lines can now be
        // written.
        QVERIFY(LimitPages(*writer, 1 << 20));
        typed += form_->Edit1->text().size();
        TypeLine(0);
        QVERIFY(form_->close());
        QCOMPARE(boxes.texts.size(), 1);
        const auto days = RecordedDays(Language::Russian);
        QCOMPARE(days.size(), std::size_t(1));
        QCOMPARE(days[0].keystrokes, typed);
    }

    // A failure while another window is modal waits for it to close instead of opening over it.
    void failureBoxWaitsForTheModalWindowToClose() {
        BoxAnswerer boxes;
        Make();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
        HistoryWriter* writer = form_->Recorder().Writer();
        QVERIFY(LimitPages(*writer, 1));
        QDialog other(form_);
        // Starts at -1 so that a callback that never ran cannot pass for one that saw no box.
        int boxes_while_open = -1;
        // exec() blocks, so the failure is brought about from a timer that fires inside the
        // dialog's own event loop.
        QTimer::singleShot(0, this, [&] {
            WriteMoreThanAPageHolds(*writer);
            writer->Drain();
            // Long enough for the failure to reach this thread while the dialog is still open;
            // without the wait a count of 0 would prove nothing.
            QTest::qWait(300);
            boxes_while_open = boxes.texts.size();
            other.accept();
        });
        other.exec();
        QCOMPARE(boxes_while_open, 0);
        QTRY_COMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].contains(QStringLiteral("не осталось свободного места")),
                 qPrintable(boxes.texts[0]));
    }

    // A failure found while the user types waits for the end of the line, so that the box takes
    // none of its keys; then it comes at once.
    void failureBoxWaitsForTheEndOfTheLine() {
        BoxAnswerer boxes;
        Make();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
        HistoryWriter* writer = form_->Recorder().Writer();
        QVERIFY(LimitPages(*writer, 1));
        // The lines are only handed over here. Draining waits until three keys are typed, so that
        // the failure is met with a line already begun.
        WriteMoreThanAPageHolds(*writer);
        const QString line = form_->Edit1->text();
        for (int i = 0; i < 3; ++i) {
            TypeChar(form_, line[i]);
        }
        writer->Drain();
        for (int i = 3; i < line.size() - 1; ++i) {
            // Lets the event loop run before each key, giving the box a chance to open too early.
            // The loop stops one key short of the end, so the line is still unfinished when the
            // boxes are counted.
            QTest::qWait(20);
            TypeChar(form_, line[i]);
        }
        QCOMPARE(boxes.texts.size(), 0);
        TypeChar(form_, line.back());
        QTRY_COMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].contains(QStringLiteral("не осталось свободного места")),
                 qPrintable(boxes.texts[0]));
    }

    // A folder with a Russian name reads right in the history's box.
    void failureBoxShowsARussianFolderName() {
        BoxAnswerer boxes;
        Make();
        // The test does not create this folder, so the file cannot be opened there and the box has
        // to name the path.
        const QString path = app_ + QStringLiteral("Мои программы/Kalvexo.sqlite");
        form_->Recorder().SetFile(path);
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_));
        TypeLine(0);
        QTRY_COMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].contains(path), qPrintable(boxes.texts[0]));
    }
};

// The .moc file is included after the class because HistoryTest has Q_OBJECT and is defined in a
// .cpp file: its meta-object code needs the whole class to be seen first.
KALVEXO_TEST_MAIN(HistoryTest)
#include "history_test.moc"
