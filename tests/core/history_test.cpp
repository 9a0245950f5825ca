#include "core/history.h"
#include "core/historywriter.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/ioerror.h"
#include "test_support.h"

namespace {

using testsupport::TempDir;
using testsupport::W;

constexpr std::uint8_t A = 'a';
constexpr std::uint8_t B = 'b';

// ---- One line's counts ----

struct Key {
    std::uint8_t expected;
    std::optional<std::uint8_t> typed;
    double at;
};

struct TallyRow {
    std::string name;
    std::vector<Key> keys;
    std::uint32_t keystrokes, errors;
    double seconds;
    std::map<std::uint8_t, CharCounts> chars;
    std::map<std::uint16_t, std::uint32_t> instead;
};

class TallyCounts : public testing::TestWithParam<TallyRow> {};

TEST_P(TallyCounts, CountsAskedMissedAndWhatWasTypedInstead) {
    const TallyRow& row = GetParam();
    LineTally tally;
    for (const Key& k : row.keys) {
        tally.Add(k.expected, k.typed, k.at);
    }
    EXPECT_EQ(tally.keystrokes, row.keystrokes);
    EXPECT_EQ(tally.errors, row.errors);
    EXPECT_DOUBLE_EQ(tally.Seconds(), row.seconds);
    for (int c = 0; c < 256; ++c) {
        const auto found = row.chars.find(static_cast<std::uint8_t>(c));
        const CharCounts want = found == row.chars.end() ? CharCounts{} : found->second;
        EXPECT_EQ(tally.asked[c], want.asked) << "asked " << c;
        EXPECT_EQ(tally.missed[c], want.missed) << "missed " << c;
    }
    EXPECT_EQ(tally.instead, row.instead);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TallyCounts,
    testing::Values(
        TallyRow{
            "AllCorrect", {{A, A, 10}, {B, B, 11.5}}, 2, 0, 1.5, {{A, {1, 0}}, {B, {1, 0}}}, {}},
        TallyRow{"TwoMissesOnOneLetter",
                 {{A, B, 3}, {A, 'c', 4}, {A, A, 5}},
                 3,
                 2,
                 2,
                 {{A, {3, 2}}},
                 {{A << 8 | B, 1}, {A << 8 | 'c', 1}}},
        TallyRow{"ForeignCharacterIsAMissWithNoCode",
                 {{B, std::nullopt, 7}, {B, B, 7}},
                 2,
                 1,
                 0,
                 {{B, {2, 1}}},
                 {{B << 8, 1}}},
        TallyRow{"OneKeyHasNoDuration", {{A, A, 9}}, 1, 0, 0, {{A, {1, 0}}}, {}}),
    [](const auto& info) { return info.param.name; });

TEST(TallySpeed, CorrectKeysPerMinuteAndNoneWithoutDuration) {
    LineTally tally;
    tally.Add(A, A, 0);
    EXPECT_FALSE(tally.Speed().has_value());
    tally.Add(A, B, 1);
    tally.Add(A, A, 2);
    // Two correct keys in two seconds.
    EXPECT_DOUBLE_EQ(tally.Speed().value(), 60.0);
}

// ---- Error rates ----

struct RateRow {
    std::string name;
    std::vector<CharCounts> newest_first;
    std::uint32_t limit;
    std::optional<double> rate;
};

class RecentRate : public testing::TestWithParam<RateRow> {};

TEST_P(RecentRate, CoversOnlyTheNewestAppearances) {
    const RateRow& row = GetParam();
    const auto rate = RecentErrorRate(row.newest_first, row.limit);
    ASSERT_EQ(rate.has_value(), row.rate.has_value());
    if (rate) {
        EXPECT_NEAR(*rate, *row.rate, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rates, RecentRate,
    testing::Values(
        RateRow{"NeverAsked", {}, 200, std::nullopt},
        RateRow{"OnlyEmptyLines", {{0, 0}}, 200, std::nullopt},
        RateRow{"WithinTheWindow", {{10, 1}, {10, 3}}, 200, 0.2},
        // The old line of misses lies beyond the window.
        RateRow{"OlderLinesBeyondTheWindowDoNotCount", {{200, 0}, {50, 50}}, 200, 0.0},
        // Half of the second line fits: 5 of its 10 misses.
        RateRow{"LineCrossingTheLimitCountsInProportion", {{100, 0}, {200, 20}}, 200, 10.0 / 200}),
    [](const auto& info) { return info.param.name; });

TEST(KeyCounts, TakesLinesUntilTheKeystrokesAreReached) {
    // Newest first: the third line lies beyond 2 lines x 10 keystrokes.
    const std::vector<LineKeys> lines = {
        {10, {{A, {5, 1}}, {B, {5, 0}}}},
        {10, {{A, {10, 4}}}},
        {10, {{'z', {10, 10}}}},
    };
    const auto counts = RecentKeyCounts(lines, 20);
    EXPECT_NEAR(KeyErrorRate(counts, {A}).value(), 5.0 / 15, 1e-9);
    EXPECT_NEAR(KeyErrorRate(counts, {B}).value(), 0.0, 1e-9);
    EXPECT_FALSE(KeyErrorRate(counts, {'z'}).has_value()) << "a line beyond the window counted";
    EXPECT_FALSE(KeyErrorRate(counts, {'q'}).has_value());
    // A key's small and capital letters count together; an unasked one adds nothing.
    EXPECT_NEAR(KeyErrorRate(counts, {A, 'A'}).value(), 5.0 / 15, 1e-9);
    EXPECT_NEAR(KeyErrorRate(counts, {A, B}).value(), 5.0 / 20, 1e-9);
}

// ---- Days ----

TEST(Days, LastPracticeDaysAreTheNewestWithKeystrokesOldestFirst) {
    std::vector<DayTotals> days;
    for (const char* d : {"2026-01-05", "2026-01-01", "2026-01-03", "2026-01-04"}) {
        days.push_back({d, 10, 1, 60, 0});
    }
    days.push_back({"2026-01-06", 0, 0, 0, 0});
    const auto last = LastPracticeDays(days, 3);
    ASSERT_EQ(last.size(), 3u);
    EXPECT_EQ(last[0].day, "2026-01-03");
    EXPECT_EQ(last[2].day, "2026-01-05");
}

struct DayRow {
    std::string name;
    DayTotals day;
    double speed, percent;
};

class DaySpeed : public testing::TestWithParam<DayRow> {};

TEST_P(DaySpeed, SpeedOfCorrectKeysAndErrorPercent) {
    EXPECT_DOUBLE_EQ(GetParam().day.Speed(), GetParam().speed);
    EXPECT_DOUBLE_EQ(GetParam().day.ErrorPercent(), GetParam().percent);
}

INSTANTIATE_TEST_SUITE_P(Days, DaySpeed,
                         testing::Values(DayRow{"Plain", {"d", 110, 10, 60, 0}, 100, 100.0 / 11},
                                         DayRow{"NoTime", {"d", 5, 0, 0, 0}, 0, 0},
                                         DayRow{"NoKeys", {"d", 0, 0, 0, 0}, 0, 0}),
                         [](const auto& info) { return info.param.name; });

TEST(Days, TotalsOfTodayAndOfAllTime) {
    const std::vector<DayTotals> days = {{"2026-01-01", 100, 10, 60, 300},
                                         {"2026-01-02", 50, 0, 30, 120}};
    const Totals all = SumDays(days);
    EXPECT_DOUBLE_EQ(all.seconds, 90);
    EXPECT_EQ(all.characters, 140u);
    EXPECT_DOUBLE_EQ(all.best_speed, 300);
    const Totals today = DayTotalsOf(days, "2026-01-02");
    EXPECT_EQ(today.characters, 50u);
    EXPECT_DOUBLE_EQ(today.best_speed, 120);
    EXPECT_EQ(DayTotalsOf(days, "2026-01-03").characters, 0u);
}

TEST(Days, UnfinishedLinesAddTimeButNoBestSpeed) {
    DayTotals day;
    LineTally line;
    line.Add(A, A, 0);
    line.Add(A, A, 1);
    line.ending = LineTally::End::Unfinished;
    AddToDay(day, line);
    EXPECT_DOUBLE_EQ(day.best_speed, 0);
    EXPECT_DOUBLE_EQ(day.seconds, 1);
    line.ending = LineTally::End::Finished;
    AddToDay(day, line);
    EXPECT_DOUBLE_EQ(day.best_speed, 120);
    EXPECT_EQ(day.keystrokes, 4u);
}

// ---- Hard letters ----

LineTally LineOf(std::uint8_t letter, std::uint32_t asked, std::uint32_t missed) {
    LineTally line;
    for (std::uint32_t i = 0; i < asked; ++i) {
        line.Add(letter, i < missed ? std::optional<std::uint8_t>('#') : letter, i);
    }
    return line;
}

TEST(LetterWeights, NoHistoryGivesEveryLetterTheSameWeight) {
    const auto weights = LetterHistory().Weights(EngABCsmall);
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(weights[c],
                  EngABCsmall.Contains(static_cast<std::uint8_t>(c)) ? LetterHistory::kFloor : 0u)
            << c;
    }
}

TEST(LetterWeights, MissedLettersWeighMoreAndOldMissesAreForgotten) {
    LetterHistory history;
    history.Add(LineOf('q', 100, 100));  // long ago: all wrong
    history.Add(LineOf('q', 200, 0));    // since then 200 right
    history.Add(LineOf('x', 20, 10));
    const auto weights = history.Weights(EngABCsmall);
    EXPECT_EQ(weights['q'], LetterHistory::kFloor) << "misses beyond 200 appearances counted";
    EXPECT_EQ(weights['x'], LetterHistory::kFloor + 500);
    EXPECT_EQ(weights['a'], LetterHistory::kFloor);
}

TEST(HardLetterLine, KeepsTheLineRulesAndDrawsMissedLettersMoreOften) {
    LetterHistory history;
    history.Add(LineOf('x', 100, 50));
    const auto weights = history.Weights(EngABCsmall);
    Random random(13);
    PracticeState state;
    state.LineWidth = 78;
    std::map<char, int> seen;
    for (int i = 0; i < 400; ++i) {
        MakeWeightedCharLine(state, weights, random);
        const std::string& line = state.CurrentLine;
        ASSERT_FALSE(line.empty());
        EXPECT_LE(line.size(), 78u);
        EXPECT_NE(line.front(), ' ');
        EXPECT_NE(line.back(), ' ');
        EXPECT_EQ(line.find("  "), std::string::npos) << line;
        EXPECT_EQ(state.CursorPos, 1);
        for (char c : line) {
            if (c != ' ') {
                ASSERT_TRUE(EngABCsmall.Contains(static_cast<std::uint8_t>(c))) << line;
            }
            ++seen[c];
        }
    }
    // Weight 550 against 50: about eleven times as often. Every letter still appears.
    for (char c = 'a'; c <= 'z'; ++c) {
        EXPECT_GT(seen[c], 0) << c;
    }
    EXPECT_GT(seen['x'], 6 * seen['a']);
    // Spaces keep the share of a plain draw of 26 members: 4 in 30 of the raw draw.
    EXPECT_GT(seen[' '], 0);
}

// ---- The file ----

LineTally Sample(Language language, std::int64_t when, std::uint8_t letter, std::uint32_t asked,
                 std::uint32_t missed, LineTally::End ending) {
    LineTally line = LineOf(letter, asked, missed);
    line.when = when;
    line.lang = language;
    line.ending = ending;
    line.exercise = kCodeABCsmall;
    return line;
}

constexpr std::int64_t kNoon = 1767268800;  // 2026-01-01 12:00 UTC
constexpr std::int64_t kDay = 86400;

TEST(HistoryFile, RecordedLinesComeBackPerLanguageAndDay) {
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    {
        auto opened = History::Open(path);
        ASSERT_TRUE(opened.history) << opened.error->reason;
        History& h = *opened.history;
        ASSERT_FALSE(
            h.Record(Sample(Language::English, kNoon, 'x', 10, 5, LineTally::End::Finished)));
        ASSERT_FALSE(h.Record(
            Sample(Language::English, kNoon + 60, 'a', 10, 0, LineTally::End::Unfinished)));
        ASSERT_FALSE(h.Record(
            Sample(Language::English, kNoon + 2 * kDay, 'x', 10, 1, LineTally::End::Finished)));
        ASSERT_FALSE(
            h.Record(Sample(Language::Russian, kNoon, 0xE0, 4, 4, LineTally::End::Finished)));
        ASSERT_FALSE(h.Record(LineTally{})) << "an empty line is no error";
    }
    // Reopened: everything is still there.
    auto opened = History::Open(path);
    ASSERT_TRUE(opened.history) << opened.error->reason;
    std::vector<DayTotals> days;
    ASSERT_FALSE(opened.history->Days(Language::English, days));
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].day, LocalDay(kNoon));
    EXPECT_EQ(days[0].keystrokes, 20u);
    EXPECT_EQ(days[0].errors, 5u);
    EXPECT_DOUBLE_EQ(days[0].seconds, 18);
    // The finished line: 5 correct keys in 9 seconds; the unfinished one is faster but does not
    // count.
    EXPECT_DOUBLE_EQ(days[0].best_speed, 5 * 60.0 / 9);
    EXPECT_EQ(days[1].day, LocalDay(kNoon + 2 * kDay));

    std::vector<LineKeys> keys;
    ASSERT_FALSE(opened.history->RecentKeys(Language::English, 15, keys));
    const auto counts = RecentKeyCounts(keys, 15);
    EXPECT_NEAR(KeyErrorRate(counts, {'x'}).value(), 0.1, 1e-9);  // newest two lines only
    EXPECT_NEAR(KeyErrorRate(counts, {'a'}).value(), 0.0, 1e-9);
    EXPECT_FALSE(KeyErrorRate(counts, {0xE0}).has_value()) << "a Russian line counted for English";

    ProgressData progress;
    ASSERT_FALSE(LoadProgress(*opened.history, Language::Russian, LocalDay(kNoon), progress));
    ASSERT_EQ(progress.days.size(), 1u);
    EXPECT_EQ(progress.today.characters, 0u);
    EXPECT_EQ(progress.all_time.characters, 0u);
    EXPECT_NEAR(KeyErrorRate(progress.keys, {0xE0}).value(), 1.0, 1e-9);
    ASSERT_FALSE(LoadProgress(*opened.history, Language::English, LocalDay(kNoon), progress));
    EXPECT_EQ(progress.days.size(), 2u);
    EXPECT_EQ(progress.today.characters, 15u);
    EXPECT_EQ(progress.all_time.characters, 24u);

    LetterHistory letters;
    ASSERT_FALSE(opened.history->RecentLetters(Language::English, EngABCsmall, letters));
    const auto weights = letters.Weights(EngABCsmall);
    EXPECT_EQ(weights['x'], LetterHistory::kFloor + 300);  // 6 of 20
    EXPECT_EQ(weights['a'], LetterHistory::kFloor);
}

TEST(HistoryFile, LinesGoToTheLogUntilACheckpointMovesThemIntoTheFile) {
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    auto opened = History::Open(path);
    ASSERT_TRUE(opened.history);
    const auto file_size = std::filesystem::file_size(path);
    for (int i = 0; i < 20; ++i) {
        ASSERT_FALSE(opened.history->Record(
            Sample(Language::English, kNoon, 'a', 30, 1, LineTally::End::Finished)));
    }
    EXPECT_GT(std::filesystem::file_size(path + "-wal"), 0u);
    EXPECT_EQ(std::filesystem::file_size(path), file_size) << "a line end waited for the file";
    ASSERT_FALSE(opened.history->Checkpoint());
    EXPECT_EQ(std::filesystem::file_size(path + "-wal"), 0u);
    EXPECT_GT(std::filesystem::file_size(path), file_size);
    std::vector<DayTotals> days;
    ASSERT_FALSE(opened.history->Days(Language::English, days));
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].keystrokes, 600u);
}

// A file as the first version of the program wrote it.
void WriteVersionOne(const std::string& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const char* sql =
        "CREATE TABLE schema_version(version INTEGER NOT NULL);"
        "INSERT INTO schema_version VALUES(1);"
        "CREATE TABLE lines(id INTEGER PRIMARY KEY, ended INTEGER NOT NULL, day TEXT NOT NULL,"
        " language INTEGER NOT NULL, exercise INTEGER NOT NULL, keystrokes INTEGER NOT NULL,"
        " errors INTEGER NOT NULL, seconds REAL NOT NULL, finished INTEGER NOT NULL);"
        "CREATE TABLE line_chars(line_id INTEGER NOT NULL, language INTEGER NOT NULL,"
        " code INTEGER NOT NULL, asked INTEGER NOT NULL, missed INTEGER NOT NULL,"
        " PRIMARY KEY(line_id, code)) WITHOUT ROWID;"
        "CREATE TABLE line_misses(line_id INTEGER NOT NULL, code INTEGER NOT NULL,"
        " typed INTEGER NOT NULL, count INTEGER NOT NULL, PRIMARY KEY(line_id, code, typed))"
        " WITHOUT ROWID;"
        "INSERT INTO lines VALUES(1, 0, '2025-12-01', 1, 0, 30, 3, 30, 1);"
        "INSERT INTO lines VALUES(2, 0, '2025-12-01', 1, 0, 10, 0, 5, 0);"
        "INSERT INTO line_chars VALUES(1, 1, 120, 30, 3);";
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << message;
    sqlite3_close(db);
}

TEST(HistoryFile, FirstVersionIsBroughtUpToDateWithItsLines) {
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    WriteVersionOne(path);
    auto opened = History::Open(path);
    ASSERT_TRUE(opened.history) << opened.error->reason;
    std::vector<DayTotals> days;
    ASSERT_FALSE(opened.history->Days(Language::English, days));
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].day, "2025-12-01");
    EXPECT_EQ(days[0].keystrokes, 40u);
    EXPECT_DOUBLE_EQ(days[0].seconds, 35);
    EXPECT_DOUBLE_EQ(days[0].best_speed, 27 * 60.0 / 30);
    // New lines go on the day the old ones made.
    LineTally line = Sample(Language::English, kNoon, 'x', 2, 0, LineTally::End::Finished);
    ASSERT_FALSE(opened.history->Record(line));
    ASSERT_FALSE(opened.history->Days(Language::English, days));
    EXPECT_EQ(days.size(), 2u);
    LetterHistory letters;
    ASSERT_FALSE(opened.history->RecentLetters(Language::English, EngABCsmall, letters));
    // The old line (3 of 30 missed) and the new one (none of 2) make one window.
    EXPECT_EQ(letters.Weights(EngABCsmall)['x'], LetterHistory::kFloor + 94);
}

// ---- Faults ----

// What opening a prepared file gives in a child run as an unprivileged user, as root may
// write anything: the fault number, or -1 when it opened and took a line.
int FaultAsNobody(const std::string& path) {
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(100);
        }
        auto opened = History::Open(path);
        if (opened.error) {
            _exit(static_cast<int>(opened.error->fault));
        }
        const auto error = opened.history->Record(
            Sample(Language::English, kNoon, 'a', 2, 0, LineTally::End::Finished));
        _exit(error ? static_cast<int>(error->fault) : 99);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

struct FaultRow {
    std::string name;
    // Prepares the folder; gives the file to open.
    std::string (*prepare)(const TempDir& dir);
    HistoryFault fault;
};

class HistoryFaults : public testing::TestWithParam<FaultRow> {};

std::unique_ptr<History> g_holder;  // the other copy of the program, for the lock row

TEST_P(HistoryFaults, OpeningReportsTheFaultWithTheFileAndAReason) {
    TempDir dir;
    const std::string path = GetParam().prepare(dir);
    auto opened = History::Open(path);
    ASSERT_FALSE(opened.history) << "opened a file that should fail";
    ASSERT_TRUE(opened.error);
    EXPECT_EQ(opened.error->fault, GetParam().fault) << opened.error->reason;
    EXPECT_EQ(opened.error->path, path);
    EXPECT_FALSE(opened.error->reason.empty());
    g_holder.reset();
    const std::string text = HistoryErrorText(*opened.error);
    EXPECT_NE(text.find(path), std::string::npos) << text;
    EXPECT_NE(text.find(opened.error->reason), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Open, HistoryFaults,
    testing::Values(FaultRow{"MissingFolder",
                             [](const TempDir& dir) {
                                 return dir.File("no-such-folder/Kalvexo.sqlite");
                             },
                             HistoryFault::CannotOpen},
                    FaultRow{"PathIsAFolder",
                             [](const TempDir& dir) {
                                 std::filesystem::create_directory(dir.File("Kalvexo.sqlite"));
                                 return dir.File("Kalvexo.sqlite");
                             },
                             HistoryFault::CannotOpen},
                    FaultRow{"NotADatabase",
                             [](const TempDir& dir) {
                                 return dir.Write("Kalvexo.sqlite",
                                                  std::string(8192, 'x') + "not a database at all");
                             },
                             HistoryFault::Corrupt},
                    FaultRow{"LockedByAnotherCopy",
                             [](const TempDir& dir) {
                                 const std::string path = dir.File("Kalvexo.sqlite");
                                 g_holder = std::move(History::Open(path).history);
                                 EXPECT_TRUE(g_holder) << "the first copy did not open";
                                 return path;
                             },
                             HistoryFault::Locked},
                    FaultRow{"WrittenByANewerVersion",
                             [](const TempDir& dir) {
                                 const std::string path = dir.File("Kalvexo.sqlite");
                                 sqlite3* db = nullptr;
                                 sqlite3_open(path.c_str(), &db);
                                 sqlite3_exec(
                                     db,
                                     "CREATE TABLE schema_version(version INTEGER NOT NULL);"
                                     "INSERT INTO schema_version VALUES(99);",
                                     nullptr, nullptr, nullptr);
                                 sqlite3_close(db);
                                 return path;
                             },
                             HistoryFault::TooNew}),
    [](const auto& info) { return info.param.name; });

TEST(HistoryFaults, ReadOnlyFileIsReported) {
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    {
        auto opened = History::Open(path);
        ASSERT_TRUE(opened.history);
    }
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
    // The failed transaction left nothing half-written behind.
    std::vector<DayTotals> days;
    ASSERT_FALSE(h.Days(Language::English, days));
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

}  // namespace

// ---- The writer thread ----

// Lines handed to the writer are all in the file, in the order given, once Use has waited for
// them, and once the writer has been dropped with lines still waiting.
TEST(HistoryWriterTest, EveryLineHandedOverIsWritten) {
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    constexpr int kLines = 60;
    {
        auto opened = History::Open(path);
        ASSERT_TRUE(opened.history);
        HistoryWriter writer(std::move(opened.history));
        for (int i = 0; i < kLines; ++i) {
            writer.Write(
                Sample(Language::English, kNoon + i * kDay, 'a', 10, 1, LineTally::End::Finished));
        }
        std::vector<DayTotals> days;
        ASSERT_FALSE(writer.Use([&](History& h) { return h.Days(Language::English, days); }));
        EXPECT_EQ(days.size(), std::size_t(kLines)) << "Use ran before the lines were written";
        for (int i = 0; i < kLines; ++i) {
            writer.Write(Sample(Language::Russian, kNoon + i * kDay, W("ю")[0], 10, 0,
                                LineTally::End::Unfinished));
        }
    }
    auto reopened = History::Open(path);
    ASSERT_TRUE(reopened.history);
    std::vector<DayTotals> days;
    ASSERT_FALSE(reopened.history->Days(Language::Russian, days));
    EXPECT_EQ(days.size(), std::size_t(kLines)) << "lines waiting at the end were lost";
    EXPECT_EQ(SumDays(days).characters, std::uint64_t(10 * kLines));
}

// A write that fails is reported once, whichever way asks first, and the lines after it are
// dropped instead of written into a file that has failed.
TEST(HistoryWriterTest, AFailedWriteIsReportedOnceAndStopsTheWriting) {
    TempDir dir;
    auto opened = History::Open(dir.File(History::kFileName));
    ASSERT_TRUE(opened.history);
    HistoryWriter writer(std::move(opened.history));
    ASSERT_FALSE(writer.Use([](History& h) {
        h.LimitPages(1);
        return std::optional<HistoryError>();
    }));
    std::optional<HistoryError> error;
    for (int i = 0; i < 200 && !error; ++i) {
        writer.Write(
            Sample(Language::English, kNoon + i * kDay, 'b', 50, 1, LineTally::End::Finished));
        error = writer.Use([](History&) { return std::optional<HistoryError>(); });
    }
    ASSERT_TRUE(error) << "the capped file never filled";
    EXPECT_EQ(error->fault, HistoryFault::Full) << error->reason;
    EXPECT_FALSE(writer.TakeError()) << "the failure was reported twice";
    // Room again: a line handed over now is still not written.
    std::vector<DayTotals> before, after;
    ASSERT_FALSE(writer.Use([&](History& h) {
        h.LimitPages(1 << 20);
        return h.Days(Language::English, before);
    }));
    writer.Write(
        Sample(Language::English, kNoon + 1000 * kDay, 'c', 5, 0, LineTally::End::Finished));
    ASSERT_FALSE(writer.Use([&](History& h) { return h.Days(Language::English, after); }));
    EXPECT_EQ(after.size(), before.size()) << "a line after the failure was written";
}
