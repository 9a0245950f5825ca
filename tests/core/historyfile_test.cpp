/*
 * Runs History on real SQLite files in temporary folders and checks where a line is at each stage:
 * Record puts it in the -wal log, Checkpoint folds the log into the file, and Open folds in a log
 * left by a killed run or refuses one that is not the file's own. An error that comes back empty
 * means success, hence the many ASSERT_FALSE. The blocks in braces matter: leaving one closes the
 * History before the file is copied, changed or opened again. Forked children play killed runs and
 * an unprivileged user; a second connection plays another program.
 */
#include "core/historyfile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/historyreadings.h"
#include "core/ioerror.h"
#include "history_support.h"
#include "test_support.h"

namespace {

using namespace historytest;
using testsupport::TempDir;

// ---- The file ----

TEST(HistoryFile, LinesGoToTheLogUntilACheckpointMovesThemIntoTheFile) {
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    auto opened = History::Open(path);
    ASSERT_TRUE(opened.history);
    for (int i = 0; i < 20; ++i) {
        ASSERT_FALSE(opened.history->Record(
            Sample(Language::English, kNoon, 'a', 30, 1, LineTally::End::Finished)));
    }
    EXPECT_GT(std::filesystem::file_size(path + "-wal"), 0u);
    EXPECT_EQ(NumberInFileAlone(path, "SELECT COUNT(*) FROM lines;"), 0)
        << "a line end waited for the file";
    ASSERT_FALSE(opened.history->Checkpoint());
    // The fold also cuts the log to zero bytes; a plainer SQLite checkpoint would leave its size
    // as it was and reuse it from the start.
    EXPECT_EQ(std::filesystem::file_size(path + "-wal"), 0u);
    EXPECT_EQ(NumberInFileAlone(path, "SELECT COUNT(*) FROM lines;"), 20);
    std::vector<DayTotals> days;
    ASSERT_FALSE(ReadDays(*opened.history, Language::English, days));
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].keystrokes, 600u);
}

// However long the history, a line rewrites a few pages of the file.
TEST(HistoryFile, ALineRewritesAFewPagesWhateverTheHistorysLength) {
    TempDir dir;
    auto opened = History::Open(dir.File(History::kFileName));
    ASSERT_TRUE(opened.history);
    History& h = *opened.history;
    for (int i = 0; i < 3000; ++i) {
        LineTally line = Sample(i % 2 ? Language::English : Language::Russian, kNoon + i * 600,
                                static_cast<std::uint8_t>(i % 2 ? 'a' + i % 26 : 0xE0 + i % 32), 8,
                                i % 3, LineTally::End::Finished);
        // Forty keys over 26 letters ask for each letter at least once and for 14 of them twice,
        // so a line brings counts for the whole alphabet.
        for (int k = 0; k < 40; ++k) {
            line.Add(static_cast<std::uint8_t>('a' + (i + k) % 26), 'a', k);
        }
        ASSERT_FALSE(h.Record(line));
        ASSERT_FALSE(h.CheckpointIfLarge());
        // CheckpointIfLarge has just run, so the log may pass the limit by no more than a few
        // pages; the 10 is that margin.
        ASSERT_LT(h.LogFrames(), History::kCheckpointFrames + 10);
    }
    // Starting from an empty log makes LogFrames count the pages of the next line alone, as a
    // frame of the log holds one page.
    ASSERT_FALSE(h.Checkpoint());
    ASSERT_EQ(h.LogFrames(), 0);
    ASSERT_FALSE(h.Record(
        Sample(Language::English, kNoon + 3000 * 600, 'z', 60, 3, LineTally::End::Finished)));
    EXPECT_LE(h.LogFrames(), 6) << "pages written for one line";
}

// ---- The log beside the file ----

// Opens the file in a child that writes `lines` lines and ends without closing it, as a killed
// run does: the lines are in the log only.
void KilledRun(const std::string& path, int lines, std::uint8_t letter) {
    // Callers close their own History before this, as a SQLite connection must not be carried
    // across a fork.
    const pid_t child = fork();
    if (child == 0) {
        auto opened = History::Open(path);
        if (!opened.history) {
            _exit(1);
        }
        for (int i = 0; i < lines; ++i) {
            if (opened.history->Record(
                    Sample(Language::English, kNoon, letter, 10, 1, LineTally::End::Finished))) {
                _exit(2);
            }
        }
        // _exit runs no destructors, so the History is not closed and SQLite gets no chance to
        // fold in the log and delete it, as it does when the last connection closes.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // An ASSERT in a helper leaves the helper alone, so the calling test runs on after a failure
    // here.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_GT(std::filesystem::file_size(path + "-wal"), 0u) << "the killed run left no log";
}

TEST(HistoryLog, AKilledRunsLogGoesIntoTheFileAtTheNextOpening) {
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    KilledRun(path, 5, 'a');
    // This run opens the file with the first one's log beside it, so two leftovers are taken over
    // in turn: 5 lines and 7 make the 12 below.
    KilledRun(path, 7, 'b');
    auto opened = History::Open(path);
    ASSERT_TRUE(opened.history) << opened.error->reason;
    EXPECT_EQ(std::filesystem::file_size(path + "-wal"), 0u);
    EXPECT_EQ(NumberInFileAlone(path, "SELECT COUNT(*) FROM lines;"), 12);
}

TEST(HistoryLog, ALogOfAnotherFileIsDamage) {
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    const std::string other = dir.File("other.sqlite");
    {
        auto opened = History::Open(path);
        ASSERT_TRUE(opened.history);
        ASSERT_FALSE(opened.history->Record(
            Sample(Language::English, kNoon, 'a', 10, 0, LineTally::End::Finished)));
    }
    KilledRun(other, 3, 'b');
    // copy_file without options fails when the target exists, so this relies on the closing above
    // having removed the file's own log.
    std::filesystem::copy_file(other + "-wal", path + "-wal");
    // Read after the log is put in place, so that a difference can come from the opening alone.
    const auto before = testsupport::ReadAll(path);
    auto opened = History::Open(path);
    ASSERT_FALSE(opened.history) << "took another file's log";
    EXPECT_EQ(opened.error->fault, HistoryFault::Corrupt);
    EXPECT_EQ(opened.error->reason, HistoryTextOf(HistoryText::ForeignLog));
    EXPECT_TRUE(testsupport::ReadAll(path) == before) << "the refused file was changed";
}

// A backup restored over the file while a killed run's log stayed beside it.
TEST(HistoryLog, ALogWrittenOnANewerFileIsDamageBesideARestoredBackup) {
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    const std::string backup = dir.File("backup.sqlite");
    {
        auto opened = History::Open(path);
        ASSERT_TRUE(opened.history);
        for (int i = 0; i < 50; ++i) {
            ASSERT_FALSE(opened.history->Record(
                Sample(Language::English, kNoon + i * kDay, 'a', 10, 0, LineTally::End::Finished)));
        }
    }
    // The history is closed by now and its log folded in, so the file alone makes a whole backup.
    std::filesystem::copy_file(path, backup);
    // Runs go on after the backup; the last one is killed.
    for (int run = 0; run < 2; ++run) {
        auto opened = History::Open(path);
        ASSERT_TRUE(opened.history);
        ASSERT_FALSE(opened.history->Record(
            Sample(Language::English, kNoon + 90 * kDay, 'b', 10, 0, LineTally::End::Finished)));
    }
    // This log continues the newer state of the file. Its pages laid over the older backup would
    // mix two states, which is why the opening has to refuse it.
    KilledRun(path, 2, 'c');
    std::filesystem::copy_file(backup, path, std::filesystem::copy_options::overwrite_existing);
    auto opened = History::Open(path);
    ASSERT_FALSE(opened.history) << "mixed the log into the restored file";
    EXPECT_EQ(opened.error->fault, HistoryFault::Corrupt);
    // Without the stale log the backup opens whole.
    std::string moved;
    std::filesystem::rename(path + "-wal", dir.File("stale-wal"));
    // The -shm file is SQLite's index of the log just moved, so it goes too; remove reports no
    // error when there is none.
    std::filesystem::remove(path + "-shm");
    auto restored = History::Open(path);
    ASSERT_TRUE(restored.history) << restored.error->reason;
    std::vector<DayTotals> days;
    ASSERT_FALSE(ReadDays(*restored.history, Language::English, days));
    EXPECT_EQ(days.size(), 50u);
}

// Another program (a backup tool, sqlite3, another copy) holds a read transaction while lines are
// typed and folded, and still holds it or has gone when the program starts again: the log is the
// file's own, however many folds the reader kept from finishing.
TEST(HistoryLog, ALogThatAReaderHeldBackIsTheFilesOwn) {
    for (const bool reader_stays : {false, true}) {
        SCOPED_TRACE(reader_stays ? "the reader stays" : "the reader has gone");
        TempDir dir;
        const std::string path = dir.File(History::kFileName);
        {
            auto opened = History::Open(path);
            ASSERT_TRUE(opened.history);
            ASSERT_FALSE(opened.history->Record(
                Sample(Language::English, kNoon, 'a', 10, 0, LineTally::End::Finished)));
        }
        sqlite3* reader = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &reader), SQLITE_OK);
        // BEGIN alone takes no lock in SQLite. The SELECT starts the read transaction and fixes
        // the snapshot that later folds must leave in place.
        ASSERT_EQ(
            sqlite3_exec(reader, "BEGIN; SELECT COUNT(*) FROM lines;", nullptr, nullptr, nullptr),
            SQLITE_OK);
        {
            auto opened = History::Open(path);
            ASSERT_TRUE(opened.history) << opened.error->reason;
            opened.history->WaitForLocks(20);
            for (int i = 1; i <= 3; ++i) {
                ASSERT_FALSE(opened.history->Record(
                    Sample(Language::English, kNoon + i, 'b', 10, 0, LineTally::End::Finished)));
                // A fold held back by a reader is no error: the lines stay in the log, where a
                // later fold can take them.
                ASSERT_FALSE(opened.history->Checkpoint());
            }
        }
        if (!reader_stays) {
            sqlite3_close(reader);
            reader = nullptr;
        }
        auto opened = History::Open(path);
        ASSERT_TRUE(opened.history) << opened.error->reason;
        opened.history->WaitForLocks(20);
        std::vector<DayTotals> days;
        ASSERT_FALSE(ReadDays(*opened.history, Language::English, days));
        ASSERT_EQ(days.size(), 1u);
        // 10 keys from before the reader came and 3 lines of 10 written beside it: nothing was
        // lost or counted twice.
        EXPECT_EQ(days[0].keystrokes, 40u);
        opened.history.reset();
        // In the round where the reader has gone this is null, which sqlite3_close takes as
        // nothing to do.
        sqlite3_close(reader);
    }
}

// The file emptied under a running program (another program, a slip in a file manager): the
// fold does not pour the log into what is left, the file counts as damaged at once and at the
// next opening, and its log goes aside with it.
TEST(HistoryLog, AFileEmptiedUnderTheProgramKeepsItsLog) {
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    {
        auto opened = History::Open(path);
        ASSERT_TRUE(opened.history);
        ASSERT_FALSE(opened.history->Record(
            Sample(Language::English, kNoon, 'a', 10, 0, LineTally::End::Finished)));
        std::filesystem::resize_file(path, 0);
        // The result is left unchecked: this line may pass or fail, and it is the fold that has to
        // report the damage.
        opened.history->Record(
            Sample(Language::English, kNoon + 1, 'b', 10, 0, LineTally::End::Finished));
        const auto error = opened.history->Checkpoint();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->fault, HistoryFault::Corrupt);
    }
    // Closing the last connection normally folds in the log and deletes it. Here the lines are
    // left in the log alone, so it has to outlive the closing.
    ASSERT_GT(std::filesystem::file_size(path + "-wal"), 0u) << "the log was dropped";
    // To SQLite an empty file is a valid new database, so the opening has to look beyond the file
    // itself to see the damage.
    auto opened = History::Open(path);
    ASSERT_FALSE(opened.history) << "an emptied file became a new history";
    EXPECT_EQ(opened.error->fault, HistoryFault::Corrupt);
    std::string moved;
    ASSERT_FALSE(History::MoveAside(path, moved));
    EXPECT_GT(std::filesystem::file_size(moved + "-wal"), 0u);
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
}

// ---- Faults ----

// What opening a prepared file gives in a child run as an unprivileged user, as root may
// write anything: the fault number, or -1 when it opened and took a line.
int FaultAsNobody(const std::string& path) {
    const pid_t child = fork();
    if (child == 0) {
        // The group goes first, since after setuid the process no longer has the right to change
        // it. When the test does not run as root nothing is switched, and a file mode without the
        // write bit binds the owner just as well.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(100);
        }
        auto opened = History::Open(path);
        if (opened.error) {
            // The result travels in the exit status, which has eight bits. Faults keep their enum
            // number; 99 means the line was recorded and 100 that the user could not be switched,
            // so no fault may take those numbers.
            _exit(static_cast<int>(opened.error->fault));
        }
        const auto error = opened.history->Record(
            Sample(Language::English, kNoon, 'a', 2, 0, LineTally::End::Finished));
        _exit(error ? static_cast<int>(error->fault) : 99);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // -2 means that a signal ended the child, so it gave no code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

// One way for an opening to fail, and what is expected of it. prepare is a plain function pointer,
// so the lambdas in the table cannot capture; what they need comes through dir.
struct FaultRow {
    std::string name;
    // Prepares the folder; gives the file to open.
    std::string (*prepare)(const TempDir& dir);
    HistoryFault fault;
    std::string named_suffix;  // what the message names: the file, or its log
};

// Carries the row to TEST_P. The plain TESTs of the same suite name below do not use this class;
// the rows run under Open/HistoryFaults.
class HistoryFaults : public testing::TestWithParam<FaultRow> {};

TEST_P(HistoryFaults, OpeningReportsTheFaultWithTheFileAndAReasonAndLeavesTheFile) {
    TempDir dir;
    const std::string path = GetParam().prepare(dir);
    // Folders and missing files have no bytes to compare, and reading a FIFO that has no writer
    // would block.
    const bool regular = std::filesystem::is_regular_file(path);
    const std::string before = regular ? testsupport::ReadAll(path) : "";
    auto opened = History::Open(path);
    ASSERT_FALSE(opened.history) << "opened a file that should fail";
    ASSERT_TRUE(opened.error);
    EXPECT_EQ(opened.error->fault, GetParam().fault) << opened.error->reason;
    // The suffix is empty except where the log is what cannot be opened; then the message has to
    // name the -wal path.
    EXPECT_EQ(opened.error->path, path + GetParam().named_suffix);
    EXPECT_FALSE(opened.error->reason.empty());
    const HistoryBox box = HistoryErrorBox(*opened.error);
    EXPECT_EQ(box.path, opened.error->path);
    EXPECT_EQ(box.reason.back(), '.') << box.reason;
    if (regular) {
        EXPECT_TRUE(testsupport::ReadAll(path) == before) << "the refused file was changed";
    }
}

std::string WithSql(const TempDir& dir, const char* sql) {
    const std::string path = dir.File(History::kFileName);
    Sql(path, sql);
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Open, HistoryFaults,
    testing::Values(
        FaultRow{"MissingFolder",
                 [](const TempDir& dir) { return dir.File("no-such-folder/Kalvexo.sqlite"); },
                 HistoryFault::CannotOpen, ""},
        FaultRow{"PathIsAFolder",
                 [](const TempDir& dir) {
                     std::filesystem::create_directory(dir.File("Kalvexo.sqlite"));
                     return dir.File("Kalvexo.sqlite");
                 },
                 HistoryFault::CannotOpen, ""},
        FaultRow{"PathIsAFifo",
                 [](const TempDir& dir) {
                     mkfifo(dir.File("Kalvexo.sqlite").c_str(), 0600);
                     return dir.File("Kalvexo.sqlite");
                 },
                 HistoryFault::CannotOpen, ""},
        FaultRow{"LogIsAFolder",
                 [](const TempDir& dir) {
                     // The main file does not exist here, yet the fault has to name the log and
                     // not the file.
                     std::filesystem::create_directory(dir.File("Kalvexo.sqlite-wal"));
                     return dir.File("Kalvexo.sqlite");
                 },
                 HistoryFault::CannotOpen, "-wal"},
        FaultRow{"NotADatabase",
                 [](const TempDir& dir) {
                     return dir.Write("Kalvexo.sqlite",
                                      std::string(8192, 'x') + "not a database at all");
                 },
                 HistoryFault::Corrupt, ""},
        FaultRow{"AnotherApplicationsTables",
                 [](const TempDir& dir) {
                     return WithSql(dir,
                                    "CREATE TABLE contacts(name TEXT);"
                                    "INSERT INTO contacts VALUES('x');");
                 },
                 HistoryFault::Foreign, ""},
        FaultRow{"AnotherApplicationsId",
                 [](const TempDir& dir) { return WithSql(dir, "PRAGMA application_id=1234;"); },
                 HistoryFault::Foreign, ""},
        FaultRow{"NewerVersionInItsTable",
                 [](const TempDir& dir) {
                     return WithSql(dir,
                                    "CREATE TABLE schema_version(version INTEGER NOT NULL);"
                                    "INSERT INTO schema_version VALUES(99);");
                 },
                 HistoryFault::TooNew, ""},
        FaultRow{"NewerVersionInTheHeader",
                 [](const TempDir& dir) {
                     // The id has to be the program's own here, as 1234 gives Foreign. The table
                     // has a single column, yet TooNew is expected and not Corrupt, so the version
                     // is judged before the shape of the tables.
                     return WithSql(dir,
                                    "PRAGMA application_id=1265399416; PRAGMA user_version=99;"
                                    "CREATE TABLE lines(id INTEGER);");
                 },
                 HistoryFault::TooNew, ""},
        FaultRow{
            "OlderVersionMarkedNewerInTheHeader",
            [](const TempDir& dir) {
                // The two numbers disagree, 2 in the table and 99 in the header. The header's
                // wins, so the file is refused and not migrated from version 2.
                return WithSql(dir,
                               "PRAGMA user_version=99;"
                               "CREATE TABLE schema_version(version INTEGER NOT NULL);"
                               "INSERT INTO schema_version VALUES(2);");
            },
            HistoryFault::TooNew,
            "",
        },
        FaultRow{"TablesDropped",
                 [](const TempDir& dir) {
                     const std::string path = dir.File(History::kFileName);
                     // The returned History dies at the end of this statement, so the tables exist
                     // and the file is closed before one of them is dropped.
                     History::Open(path);
                     Sql(path, "DROP TABLE days;");
                     return path;
                 },
                 HistoryFault::Corrupt, ""}),
    [](const auto& info) { return info.param.name; });

TEST(HistoryFaults, DamagedPageIsFoundAtOpening) {
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    {
        auto opened = History::Open(path);
        ASSERT_TRUE(opened.history);
        for (int i = 0; i < 5000; ++i) {
            ASSERT_FALSE(opened.history->Record(
                Sample(Language::English, kNoon + i * 600, 'a', 40, 1, LineTally::End::Finished)));
        }
    }
    const auto size = std::filesystem::file_size(path);
    ASSERT_GT(size, 40u * 4096);
    {
        // A page in the middle of the lines overwritten, as a failing disk would.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        // The offset 20 * 4096 = 81920 starts the 21st page. The header on the first page stays
        // whole, so the opening has to look through the pages to find the damage.
        file.seekp(20 * 4096);
        // Four bytes repeated 1024 times make 4096, exactly one page. Opening with in as well as
        // out keeps the rest of the file, where out alone would truncate it.
        const std::string noise = testsupport::Repeat("\x5a\xa5\x13\x77", 1024);
        file.write(noise.data(), static_cast<std::streamsize>(noise.size()));
    }
    auto opened = History::Open(path);
    ASSERT_FALSE(opened.history) << "the damage went unnoticed";
    EXPECT_EQ(opened.error->fault, HistoryFault::Corrupt) << opened.error->reason;
}

TEST(HistoryFaults, DamageFoundAtAWriteOrAQueryIsTheDamagedFault) {
    for (const char* drop : {"DROP TABLE days;", "DROP TABLE lines;"}) {
        TempDir dir;
        const std::string path = dir.File(History::kFileName);
        auto opened = History::Open(path);
        ASSERT_TRUE(opened.history);
        ASSERT_FALSE(opened.history->Record(
            Sample(Language::English, kNoon, 'a', 5, 0, LineTally::End::Finished)));
        // Dropped through another connection once the opening has succeeded, so the damage is left
        // for the write and the query to meet.
        Sql(path, drop);
        const auto write = opened.history->Record(
            Sample(Language::English, kNoon, 'a', 5, 0, LineTally::End::Finished));
        ASSERT_TRUE(write) << drop;
        EXPECT_EQ(write->fault, HistoryFault::Corrupt) << drop << write->reason;
        ProgressData progress;
        const auto query = LoadProgress(*opened.history, Language::English, "", progress);
        ASSERT_TRUE(query) << drop;
        EXPECT_EQ(query->fault, HistoryFault::Corrupt) << drop << query->reason;
    }
}

TEST(HistoryFaults, ReadOnlyFileIsReported) {
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    {
        auto opened = History::Open(path);
        ASSERT_TRUE(opened.history);
    }
    // The child may run as another user and has to pass through the folder to reach the file;
    // otherwise the fault would be about the folder.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0) << std::strerror(errno);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0) << std::strerror(errno);
    EXPECT_EQ(FaultAsNobody(path), static_cast<int>(HistoryFault::ReadOnly));
}

TEST(HistoryFaults, FullFileRefusesTheLineAndKeepsTheOldOnes) {
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    auto opened = History::Open(path);
    ASSERT_TRUE(opened.history);
    History& h = *opened.history;
    ASSERT_FALSE(h.Record(Sample(Language::English, kNoon, 'a', 5, 0, LineTally::End::Finished)));
    // The cap is below the file's present size, so no page can be added. Lines still go in while
    // the pages at hand have room, hence the loop.
    h.LimitPages(1);
    std::optional<HistoryError> error;
    std::uint64_t written = 5;
    for (int i = 0; i < 200 && !error; ++i) {
        error = h.Record(Sample(Language::English, kNoon + (i + 1) * kDay, 'b', 50, 1,
                                LineTally::End::Finished));
        written += error ? 0 : 50;
    }
    ASSERT_TRUE(error) << "the capped file never filled";
    EXPECT_EQ(error->fault, HistoryFault::Full) << error->reason;
    // The reason is the one of the failure, not what SQLite says after the rollback.
    EXPECT_EQ(error->reason, HistoryTextOf(HistoryText::Full));
    // The failed transaction left nothing half-written behind.
    std::vector<DayTotals> days;
    ASSERT_FALSE(ReadDays(h, Language::English, days));
    // Characters are keys less misses: 5 for the first line and 49 of 50 for each later one, which
    // also has a day of its own. With three later lines accepted, 5 + 3 * 49 = 152, plus 4 days
    // less 1, gives 155, the same as 5 + 3 * 50.
    EXPECT_EQ(SumDays(days).characters + days.size() - 1, written)
        << "the refused line was partly written";
}

TEST(HistoryFaults, DamagedFileIsMovedAsideAndANewOneStarts) {
    TempDir dir;
    const std::string path = dir.Write(History::kFileName, std::string(8192, 'x'));
    ASSERT_EQ(History::Open(path).error->fault, HistoryFault::Corrupt);
    std::string moved;
    ASSERT_FALSE(History::MoveAside(path, moved));
    EXPECT_EQ(moved, path + ".damaged-1");
    EXPECT_TRUE(std::filesystem::exists(moved));
    auto fresh = History::Open(path);
    ASSERT_TRUE(fresh.history) << fresh.error->reason;
    // Closed first, so that no connection is open and no log of the new file is left when the file
    // is replaced by hand.
    fresh.history.reset();
    // A second damaged file takes the next free name and the first one stays.
    std::filesystem::remove(path);
    dir.Write(History::kFileName, std::string(8192, 'y'));
    ASSERT_FALSE(History::MoveAside(path, moved));
    EXPECT_EQ(moved, path + ".damaged-2");
    EXPECT_TRUE(std::filesystem::exists(path + ".damaged-1"));
}

TEST(HistoryFaults, MovingAsideAMissingFileSaysWhy) {
    TempDir dir;
    std::string moved;
    const auto error = History::MoveAside(dir.File("absent.sqlite"), moved);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->reason, SystemReason(ENOENT));
}

// ---- Two programs on one file ----

TEST(HistoryCopies, TwoCopiesBothRecordIntoOneFile) {
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    auto first = History::Open(path);
    auto second = History::Open(path);
    ASSERT_TRUE(first.history);
    ASSERT_TRUE(second.history) << second.error->reason;
    for (int i = 0; i < 10; ++i) {
        ASSERT_FALSE(first.history->Record(
            Sample(Language::English, kNoon, 'a', 10, 0, LineTally::End::Finished)));
        // Language and day are the same, so both copies add to one row of days. A copy that wrote
        // back a total it remembered would lose the other's keys and miss the 200 below: 2 copies,
        // 10 lines, 10 keys.
        ASSERT_FALSE(second.history->Record(
            Sample(Language::English, kNoon, 'b', 10, 0, LineTally::End::Finished)));
    }
    first.history.reset();
    second.history.reset();
    EXPECT_EQ(Number(path, "SELECT COUNT(*) FROM lines;"), 20);
    EXPECT_EQ(Number(path, "SELECT keystrokes FROM days;"), 200);
}

// Another program holding the write lock: a short hold delays the line, a long one fails it
// as busy, and the line goes in once the lock is let go.
TEST(HistoryCopies, ALockHeldElsewhereDelaysTheLineAndALongOneIsBusy) {
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    auto opened = History::Open(path);
    ASSERT_TRUE(opened.history);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
    });
    // The call waits out the 500 ms hold. It is EXPECT and not ASSERT because returning here would
    // destroy a thread that is not joined, which ends the whole program.
    EXPECT_FALSE(opened.history->Record(
        Sample(Language::English, kNoon, 'a', 10, 0, LineTally::End::Finished)));
    // This thread uses the connection again from here on, so the other one must be done with it.
    release.join();
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    // The lock is not let go while this call waits, so the wait runs out.
    const auto error = opened.history->Record(
        Sample(Language::English, kNoon, 'b', 10, 0, LineTally::End::Finished));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->fault, HistoryFault::Locked);
    sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_FALSE(opened.history->Record(
        Sample(Language::English, kNoon, 'b', 10, 0, LineTally::End::Finished)));
    std::vector<DayTotals> days;
    ASSERT_FALSE(ReadDays(*opened.history, Language::English, days));
    // 10 keys for each letter. The refused try left nothing behind, or this would be 30.
    EXPECT_EQ(days[0].keystrokes, 20u);
}

}  // namespace
