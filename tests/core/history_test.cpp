#include "core/history.h"
#include "core/historywriter.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/catalogue.h"
#include "core/cp1251.h"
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

void Sql(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << message;
    sqlite3_close(db);
}

std::int64_t Number(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    std::int64_t value = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &q, nullptr) == SQLITE_OK &&
            sqlite3_step(q) == SQLITE_ROW) {
            value = sqlite3_column_int64(q, 0);
        }
        sqlite3_finalize(q);
    }
    sqlite3_close(db);
    return value;
}

// What the file alone holds, without the log beside it.
std::int64_t NumberInFileAlone(const std::string& path, const char* sql) {
    return Number("file:" + path + "?immutable=1", sql);
}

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
    for (int i = 0; i < 20; ++i) {
        ASSERT_FALSE(opened.history->Record(
            Sample(Language::English, kNoon, 'a', 30, 1, LineTally::End::Finished)));
    }
    EXPECT_GT(std::filesystem::file_size(path + "-wal"), 0u);
    EXPECT_EQ(NumberInFileAlone(path, "SELECT COUNT(*) FROM lines;"), 0)
        << "a line end waited for the file";
    ASSERT_FALSE(opened.history->Checkpoint());
    EXPECT_EQ(std::filesystem::file_size(path + "-wal"), 0u);
    EXPECT_EQ(NumberInFileAlone(path, "SELECT COUNT(*) FROM lines;"), 20);
    std::vector<DayTotals> days;
    ASSERT_FALSE(opened.history->Days(Language::English, days));
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].keystrokes, 600u);
}

// A file as the first version of the program wrote it.
void WriteVersionOne(const std::string& path) {
    Sql(path,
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
        "INSERT INTO line_chars VALUES(1, 1, 120, 30, 3);");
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

// A file as version 2 of the program wrote it: a row per character of each line.
void WriteVersionTwo(const std::string& path) {
    std::string sql =
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE schema_version(version INTEGER NOT NULL);"
        "INSERT INTO schema_version VALUES(2);"
        "CREATE TABLE lines(id INTEGER PRIMARY KEY, ended INTEGER NOT NULL, day TEXT NOT NULL,"
        " language INTEGER NOT NULL, exercise INTEGER NOT NULL, keystrokes INTEGER NOT NULL,"
        " errors INTEGER NOT NULL, seconds REAL NOT NULL, finished INTEGER NOT NULL);"
        "CREATE TABLE line_chars(line_id INTEGER NOT NULL, language INTEGER NOT NULL,"
        " code INTEGER NOT NULL, asked INTEGER NOT NULL, missed INTEGER NOT NULL,"
        " PRIMARY KEY(line_id, code)) WITHOUT ROWID;"
        "CREATE TABLE line_misses(line_id INTEGER NOT NULL, code INTEGER NOT NULL,"
        " typed INTEGER NOT NULL, count INTEGER NOT NULL, PRIMARY KEY(line_id, code, typed))"
        " WITHOUT ROWID;"
        "CREATE TABLE days(language INTEGER NOT NULL, day TEXT NOT NULL,"
        " keystrokes INTEGER NOT NULL, errors INTEGER NOT NULL, seconds REAL NOT NULL,"
        " best_speed REAL NOT NULL, PRIMARY KEY(language, day)) WITHOUT ROWID;"
        "CREATE INDEX lines_by_language ON lines(language, id);"
        "CREATE INDEX chars_by_code ON line_chars(language, code, line_id);"
        "BEGIN;";
    // 300 lines, English and Russian in turn over three days: 20 keys of 'x' or 0xE0 each,
    // the line's number of them missed (mod 5), plus 10 keys of 'a' without a miss.
    for (int id = 1; id <= 300; ++id) {
        const int language = id % 2;
        const int letter = language == 1 ? 'x' : 0xE0;
        const int missed = id % 5;
        const std::string day = "2025-11-0" + std::to_string(1 + id % 3);
        sql += "INSERT INTO lines VALUES(" + std::to_string(id) + ", 0, '" + day + "', " +
               std::to_string(language) + ", 0, 30, " + std::to_string(missed) + ", 15, 1);";
        sql += "INSERT INTO line_chars VALUES(" + std::to_string(id) + ", " +
               std::to_string(language) + ", " + std::to_string(letter) + ", 20, " +
               std::to_string(missed) + ");";
        sql += "INSERT INTO line_chars VALUES(" + std::to_string(id) + ", " +
               std::to_string(language) + ", 97, 10, 0);";
        if (missed > 0) {
            sql += "INSERT INTO line_misses VALUES(" + std::to_string(id) + ", " +
                   std::to_string(letter) + ", 35, " + std::to_string(missed) + ");";
        }
    }
    sql +=
        "INSERT INTO days SELECT language, day, SUM(keystrokes), SUM(errors), SUM(seconds),"
        " MAX((keystrokes - errors) * 60.0 / seconds) FROM lines GROUP BY language, day;"
        "COMMIT;";
    Sql(path, sql.c_str());
}

TEST(HistoryFile, SecondVersionIsMigratedWithEveryLine) {
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    WriteVersionTwo(path);
    {
        auto opened = History::Open(path);
        ASSERT_TRUE(opened.history) << opened.error->reason;
        for (Language language : {Language::English, Language::Russian}) {
            std::vector<DayTotals> days;
            ASSERT_FALSE(opened.history->Days(language, days));
            ASSERT_EQ(days.size(), 3u);
            EXPECT_EQ(SumDays(days).characters, 150u * 30 - 150 * 2) << int(language);
            // Every line's counts came along: the newest 100 lines hold 2,000 keys of the letter.
            std::vector<LineKeys> keys;
            ASSERT_FALSE(opened.history->RecentKeys(language, 3000, keys));
            ASSERT_EQ(keys.size(), 100u);
            const auto counts = RecentKeyCounts(keys, 3000);
            const std::uint8_t letter = language == Language::English ? 'x' : 0xE0;
            EXPECT_EQ(counts[letter].asked, 2000u);
            EXPECT_EQ(counts[letter].missed, 200u);
            EXPECT_EQ(counts['a'].asked, 1000u);
        }
        // The lines go on from the old ones.
        ASSERT_FALSE(opened.history->Record(
            Sample(Language::English, kNoon, 'q', 4, 4, LineTally::End::Finished)));
        std::vector<LineKeys> keys;
        ASSERT_FALSE(opened.history->RecentKeys(Language::English, 1, keys));
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].keystrokes, 4u);
    }
    EXPECT_EQ(Number(path, "PRAGMA application_id;"), History::kApplicationId);
    EXPECT_EQ(Number(path, "PRAGMA user_version;"), History::kSchemaVersion);
    EXPECT_EQ(Number(path, "SELECT COUNT(*) FROM lines;"), 301);
    EXPECT_EQ(Number(path,
                     "SELECT COUNT(*) FROM sqlite_schema WHERE name IN ('line_chars',"
                     " 'line_misses', 'schema_version', 'old_lines');"),
              0);
}

// The course's state of each language is kept beside the lines, replaced by the newest, and
// comes back after a reopening; a file of version 3 gains the course and keeps its lines.
TEST(HistoryFile, CourseStatesAreKeptPerLanguageAndOldFilesGainThem) {
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    {
        auto opened = History::Open(path);
        ASSERT_TRUE(opened.history);
        History& h = *opened.history;
        History::CourseTexts states;
        ASSERT_FALSE(h.CourseStates(states));
        EXPECT_FALSE(states[0] || states[1]);
        ASSERT_FALSE(
            h.Record(Sample(Language::English, kNoon, 'a', 5, 0, LineTally::End::Finished)));
        ASSERT_FALSE(h.KeepCourse(Language::English, "first"));
        ASSERT_FALSE(h.KeepCourse(Language::English, "second"));
        ASSERT_FALSE(h.KeepCourse(Language::Russian, W("курс")));
    }
    {
        auto opened = History::Open(path);
        ASSERT_TRUE(opened.history);
        History::CourseTexts states;
        ASSERT_FALSE(opened.history->CourseStates(states));
        EXPECT_EQ(states[0], W("курс"));
        EXPECT_EQ(states[1], "second");
    }
    // The same file as version 3 wrote it: no course table.
    Sql(path, "DROP TABLE course; PRAGMA user_version=3;");
    {
        auto opened = History::Open(path);
        ASSERT_TRUE(opened.history) << opened.error->reason;
        History::CourseTexts states;
        ASSERT_FALSE(opened.history->CourseStates(states));
        EXPECT_FALSE(states[0] || states[1]);
        ASSERT_FALSE(opened.history->KeepCourse(Language::Russian, "again"));
    }
    EXPECT_EQ(Number(path, "PRAGMA user_version;"), History::kSchemaVersion);
    EXPECT_EQ(Number(path, "SELECT COUNT(*) FROM lines;"), 1);
    EXPECT_EQ(Number(path, "SELECT COUNT(*) FROM course;"), 1);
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
        for (int k = 0; k < 40; ++k) {
            line.Add(static_cast<std::uint8_t>('a' + (i + k) % 26), 'a', k);
        }
        ASSERT_FALSE(h.Record(line));
        ASSERT_FALSE(h.CheckpointIfLarge());
        ASSERT_LT(h.LogFrames(), History::kCheckpointFrames + 10);
    }
    ASSERT_FALSE(h.Checkpoint());
    ASSERT_EQ(h.LogFrames(), 0);
    ASSERT_FALSE(h.Record(
        Sample(Language::English, kNoon + 3000 * 600, 'z', 60, 3, LineTally::End::Finished)));
    EXPECT_LE(h.LogFrames(), 6) << "pages written for one line";
}

TEST(HistoryFile, RareLetterLongAgoStillCountsForTheHardLetters) {
    TempDir dir;
    auto opened = History::Open(dir.File(History::kFileName));
    ASSERT_TRUE(opened.history);
    History& h = *opened.history;
    // Long ago: 'z' half missed. Since then 1,500 lines without a 'z', a day apart.
    ASSERT_FALSE(h.Record(Sample(Language::English, kNoon, 'z', 10, 5, LineTally::End::Finished)));
    for (int i = 1; i <= 1500; ++i) {
        ASSERT_FALSE(h.Record(
            Sample(Language::English, kNoon + i * kDay, 'a', 10, 0, LineTally::End::Finished)));
    }
    LetterHistory letters;
    ASSERT_FALSE(h.RecentLetters(Language::English, EngABCsmall, letters));
    const auto weights = letters.Weights(EngABCsmall);
    EXPECT_EQ(weights['z'], LetterHistory::kFloor + 500);
    EXPECT_EQ(weights['a'], LetterHistory::kFloor);
}

// ---- The log beside the file ----

// Opens the file in a child that writes `lines` lines and ends without closing it, as a killed
// run does: the lines are in the log only.
void KilledRun(const std::string& path, int lines, std::uint8_t letter) {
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
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_GT(std::filesystem::file_size(path + "-wal"), 0u) << "the killed run left no log";
}

TEST(HistoryLog, AKilledRunsLogGoesIntoTheFileAtTheNextOpening) {
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    KilledRun(path, 5, 'a');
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
    std::filesystem::copy_file(other + "-wal", path + "-wal");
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
    std::filesystem::copy_file(path, backup);
    // Runs go on after the backup; the last one is killed.
    for (int run = 0; run < 2; ++run) {
        auto opened = History::Open(path);
        ASSERT_TRUE(opened.history);
        ASSERT_FALSE(opened.history->Record(
            Sample(Language::English, kNoon + 90 * kDay, 'b', 10, 0, LineTally::End::Finished)));
    }
    KilledRun(path, 2, 'c');
    std::filesystem::copy_file(backup, path, std::filesystem::copy_options::overwrite_existing);
    auto opened = History::Open(path);
    ASSERT_FALSE(opened.history) << "mixed the log into the restored file";
    EXPECT_EQ(opened.error->fault, HistoryFault::Corrupt);
    // Without the stale log the backup opens whole.
    std::string moved;
    std::filesystem::rename(path + "-wal", dir.File("stale-wal"));
    std::filesystem::remove(path + "-shm");
    auto restored = History::Open(path);
    ASSERT_TRUE(restored.history) << restored.error->reason;
    std::vector<DayTotals> days;
    ASSERT_FALSE(restored.history->Days(Language::English, days));
    EXPECT_EQ(days.size(), 50u);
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
    std::string named_suffix;  // what the message names: the file, or its log
};

class HistoryFaults : public testing::TestWithParam<FaultRow> {};

TEST_P(HistoryFaults, OpeningReportsTheFaultWithTheFileAndAReasonAndLeavesTheFile) {
    TempDir dir;
    const std::string path = GetParam().prepare(dir);
    const bool regular = std::filesystem::is_regular_file(path);
    const std::string before = regular ? testsupport::ReadAll(path) : "";
    auto opened = History::Open(path);
    ASSERT_FALSE(opened.history) << "opened a file that should fail";
    ASSERT_TRUE(opened.error);
    EXPECT_EQ(opened.error->fault, GetParam().fault) << opened.error->reason;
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
                     return WithSql(dir,
                                    "PRAGMA application_id=1265399416; PRAGMA user_version=99;"
                                    "CREATE TABLE lines(id INTEGER);");
                 },
                 HistoryFault::TooNew, ""},
        FaultRow{
            "OlderVersionMarkedNewerInTheHeader",
            [](const TempDir& dir) {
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
        file.seekp(20 * 4096);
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
    // The reason is the one of the failure, not what SQLite says after the rollback.
    EXPECT_EQ(error->reason, HistoryTextOf(HistoryText::Full));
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
    EXPECT_FALSE(opened.history->Record(
        Sample(Language::English, kNoon, 'a', 10, 0, LineTally::End::Finished)));
    release.join();
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto error = opened.history->Record(
        Sample(Language::English, kNoon, 'b', 10, 0, LineTally::End::Finished));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->fault, HistoryFault::Locked);
    sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_FALSE(opened.history->Record(
        Sample(Language::English, kNoon, 'b', 10, 0, LineTally::End::Finished)));
    std::vector<DayTotals> days;
    ASSERT_FALSE(opened.history->Days(Language::English, days));
    EXPECT_EQ(days[0].keystrokes, 20u);
}

// ---- Texts ----

TEST(HistoryTexts, EachTextReadsAsWritten) {
    const std::pair<HistoryText, const char*> texts[] = {
        {HistoryText::FailedHead, "Не удалось записать историю занятий в файл"},
        {HistoryText::LinesKeptTail,
         "Набранные строки сохранены в памяти и будут записаны, как только это станет возможно."},
        {HistoryText::HistoryOffTail, "До конца работы программы история не ведётся."},
        {HistoryText::DamagedHead, "Файл истории занятий повреждён:"},
        {HistoryText::DamagedQuestion,
         "Отложить его в сторону (он будет переименован) и начать новую историю? Строки, "
         "набранные в этот раз, будут записаны в новую. При отмене программа работает без "
         "истории."},
        {HistoryText::CannotOpen, "Не удалось открыть или создать файл."},
        {HistoryText::Locked,
         "Файл занят другой программой или другой запущенной копией этой программы."},
        {HistoryText::ReadOnly, "Нет права записи в файл."},
        {HistoryText::NotADatabase, "Это не база данных."},
        {HistoryText::Malformed, "Нарушена структура базы данных."},
        {HistoryText::TablesMissing, "В базе данных нет таблиц истории или они изменены."},
        {HistoryText::ForeignLog,
         "Журнал изменений рядом с ним (-wal) относится к другой копии файла."},
        {HistoryText::Full, "На диске не осталось свободного места."},
        {HistoryText::TooNew, "Файл записан более новой версией программы (версия схемы "},
        {HistoryText::Foreign, "Это база данных другой программы; файл оставлен без изменений."},
        {HistoryText::InputOutput, "Ошибка ввода/вывода."},
        {HistoryText::OtherPrefix, "Ошибка SQLite: "},
    };
    for (const auto& [text, utf8] : texts) {
        EXPECT_EQ(cp1251::ToUtf8(HistoryTextOf(text)), utf8);
    }
    // The damaged file's question names the damage once.
    const HistoryBox damaged =
        HistoryDamagedBox({HistoryFault::Corrupt, "/x", HistoryTextOf(HistoryText::Malformed)});
    const std::string all = cp1251::ToUtf8(damaged.head + damaged.reason + damaged.tail);
    EXPECT_EQ(all.find("повреждён"), all.rfind("повреждён")) << all;
    // A box's last line says what happens with the lines.
    EXPECT_EQ(HistoryErrorBox({HistoryFault::Full, "/x", "r"}).tail,
              HistoryTextOf(HistoryText::LinesKeptTail));
    EXPECT_EQ(HistoryErrorBox({HistoryFault::Foreign, "/x", "r"}).tail,
              HistoryTextOf(HistoryText::HistoryOffTail));
    EXPECT_EQ(HistoryErrorBox({HistoryFault::Full, "/x", "r"}).reason, "r.");
}

TEST(HistoryTexts, EverySystemReasonTheFileCanMeetIsInRussian) {
    for (int errnum : {ENOENT, EACCES,  EPERM,  EISDIR,    ENOTDIR, EROFS,        ENOSPC,
                       EDQUOT, EIO,     EMFILE, ENFILE,    EEXIST,  ENAMETOOLONG, ELOOP,
                       EFBIG,  EBUSY,   EINVAL, ESPIPE,    ENXIO,   ENODEV,       EAGAIN,
                       EINTR,  EBADF,   ENOMEM, ENOLCK,    EDEADLK, EOVERFLOW,    EOPNOTSUPP,
                       ENOSYS, ETXTBSY, EXDEV,  ENOTEMPTY, ESTALE,  ETIMEDOUT,    EFAULT}) {
        const std::string reason = cp1251::ToUtf8(SystemReason(errnum));
        EXPECT_EQ(reason.find("Системная ошибка"), std::string::npos) << errnum << " " << reason;
    }
}

}  // namespace

// ---- The writer thread ----

namespace {

// A writer whose news is gathered as it comes.
struct Writer {
    explicit Writer(const std::string& path) : writer(path, nullptr) {}
    // The news after everything handed over is dealt with.
    HistoryNews Settled() {
        writer.Drain();
        return writer.TakeNews();
    }
    HistoryWriter writer;
};

std::int64_t LinesIn(const std::string& path) {
    return Number(path, "SELECT COUNT(*) FROM lines;");
}

}  // namespace

// Lines handed to the writer are all in the file, in the order given, and the file alone holds
// them once the writer has been dropped with lines still waiting.
TEST(HistoryWriterTest, EveryLineHandedOverIsWritten) {
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    constexpr int kLines = 60;
    {
        Writer w(path);
        for (int i = 0; i < kLines; ++i) {
            w.writer.Write(
                Sample(Language::English, kNoon + i * kDay, 'a', 10, 1, LineTally::End::Finished));
        }
        const std::uint64_t asked = w.writer.AskProgress(Language::English, LocalDay(kNoon));
        const HistoryNews news = w.Settled();
        ASSERT_TRUE(news.progress);
        EXPECT_EQ(news.progress->request, asked);
        EXPECT_TRUE(news.progress->available);
        EXPECT_EQ(news.progress->data.all_time.characters, std::uint64_t(9 * kLines))
            << "the answer came before the lines were written";
        for (int i = 0; i < kLines; ++i) {
            w.writer.Write(Sample(Language::Russian, kNoon + i * kDay, W("ю")[0], 10, 0,
                                  LineTally::End::Unfinished));
        }
    }
    EXPECT_FALSE(std::filesystem::exists(path + "-wal")) << "the log outlived the run";
    EXPECT_EQ(NumberInFileAlone(path, "SELECT COUNT(*) FROM lines;"), 2 * kLines);
}

TEST(HistoryWriterTest, NothingTypedMakesNoFileAndAnEmptyProgress) {
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    {
        Writer w(path);
        w.writer.AskProgress(Language::Russian, "");
        w.writer.AskLetters(Language::Russian, RusABCsmall);
        const HistoryNews news = w.Settled();
        ASSERT_TRUE(news.progress);
        EXPECT_TRUE(news.progress->available);
        EXPECT_TRUE(news.progress->data.Empty());
        ASSERT_TRUE(news.letters);
        EXPECT_TRUE(news.letters->letters.Empty());
        EXPECT_FALSE(news.error);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A write that fails is told once, at once; the lines stay in memory and go into the file
// when there is room again, at the next line or at the end.
TEST(HistoryWriterTest, LinesThatCannotBeWrittenWaitInMemoryUntilThereIsRoom) {
    for (bool at_the_end : {false, true}) {
        TempDir dir;
        const std::string path = dir.File(History::kFileName);
        int handed = 0;
        {
            Writer w(path);
            ASSERT_FALSE(w.writer.RunAndWait([](History& h) {
                h.LimitPages(1);
                return std::optional<HistoryError>();
            }));
            std::optional<HistoryError> error;
            for (int i = 0; i < 200 && !error; ++i, ++handed) {
                w.writer.Write(Sample(Language::English, kNoon + i * kDay, 'b', 50, 1,
                                      LineTally::End::Finished));
                error = w.Settled().error;
            }
            ASSERT_TRUE(error) << "the capped file never filled";
            EXPECT_EQ(error->fault, HistoryFault::Full) << error->reason;
            for (int i = 0; i < 3; ++i, ++handed) {
                w.writer.Write(Sample(Language::English, kNoon + (300 + i) * kDay, 'c', 5, 0,
                                      LineTally::End::Finished));
            }
            EXPECT_FALSE(w.Settled().error) << "the failure was told twice";
            // Room again.
            ASSERT_FALSE(w.writer.RunAndWait([](History& h) {
                h.LimitPages(1 << 20);
                return std::optional<HistoryError>();
            }));
            if (!at_the_end) {
                w.writer.Write(Sample(Language::English, kNoon + 400 * kDay, 'd', 5, 0,
                                      LineTally::End::Finished));
                ++handed;
                EXPECT_FALSE(w.Settled().error);
                EXPECT_EQ(LinesIn(path), handed) << "lines were dropped";
            }
        }
        EXPECT_EQ(LinesIn(path), handed) << "lines were dropped; at the end: " << at_the_end;
    }
}

// Damage met at a write: the question is asked, the lines wait, and with the answer they go
// into a new file (or nowhere when the user declines).
TEST(HistoryWriterTest, DamageMetAtAWriteIsAskedAboutAndTheLinesGoIntoTheNewFile) {
    for (bool agree : {true, false}) {
        TempDir dir;
        const std::string path = dir.File(History::kFileName);
        Writer w(path);
        w.writer.Write(Sample(Language::English, kNoon, 'a', 5, 0, LineTally::End::Finished));
        ASSERT_FALSE(w.Settled().error);
        Sql(path, "DROP TABLE days;");
        w.writer.Write(Sample(Language::English, kNoon, 'b', 5, 0, LineTally::End::Finished));
        const HistoryNews news = w.Settled();
        ASSERT_TRUE(news.damaged);
        EXPECT_EQ(news.damaged->fault, HistoryFault::Corrupt);
        EXPECT_FALSE(news.error);
        w.writer.Write(Sample(Language::English, kNoon, 'c', 5, 0, LineTally::End::Finished));
        w.writer.AnswerDamaged(agree);
        EXPECT_TRUE(w.Settled().Empty());
        if (agree) {
            EXPECT_TRUE(std::filesystem::exists(path + ".damaged-1"));
            EXPECT_EQ(LinesIn(path), 2) << "the lines of the run were lost";
        } else {
            EXPECT_FALSE(std::filesystem::exists(path + ".damaged-1"));
            w.writer.Write(Sample(Language::English, kNoon, 'd', 5, 0, LineTally::End::Finished));
            w.Settled();
            EXPECT_EQ(LinesIn(path), 1) << "the declined file was written";
        }
    }
}

TEST(HistoryWriterTest, AForeignFileTurnsTheHistoryOffAndStaysUntouched) {
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    Sql(path, "CREATE TABLE contacts(name TEXT);");
    const std::string before = testsupport::ReadAll(path);
    {
        Writer w(path);
        HistoryNews news = w.Settled();
        ASSERT_TRUE(news.error);
        EXPECT_EQ(news.error->fault, HistoryFault::Foreign);
        w.writer.Write(Sample(Language::English, kNoon, 'a', 5, 0, LineTally::End::Finished));
        w.writer.AskProgress(Language::English, "");
        news = w.Settled();
        EXPECT_FALSE(news.error) << "told twice";
        ASSERT_TRUE(news.progress);
        EXPECT_FALSE(news.progress->available);
    }
    EXPECT_TRUE(testsupport::ReadAll(path) == before) << "the foreign file was changed";
}

// The course's states are told once, at opening: empty and kept for a history not made yet,
// as stored for one that is, not kept for a file the program may not touch. Handed over, a
// state makes the file and outlives the writer.
TEST(HistoryWriterTest, CourseStatesAreToldAtOpeningAndKept) {
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    {
        Writer w(path);
        const HistoryNews news = w.Settled();
        ASSERT_TRUE(news.course);
        EXPECT_TRUE(news.course->kept);
        EXPECT_FALSE(news.course->states[0] || news.course->states[1]);
        EXPECT_FALSE(std::filesystem::exists(path));
        w.writer.KeepCourse(Language::English, "one");
        w.writer.KeepCourse(Language::English, "two");
        EXPECT_FALSE(w.Settled().course) << "told twice";
    }
    {
        Writer w(path);
        const HistoryNews news = w.Settled();
        ASSERT_TRUE(news.course);
        EXPECT_TRUE(news.course->kept);
        EXPECT_FALSE(news.course->states[0]);
        EXPECT_EQ(news.course->states[1], "two");
    }
    TempDir other;
    const std::string foreign = other.File(History::kFileName);
    Sql(foreign, "CREATE TABLE contacts(name TEXT);");
    Writer w(foreign);
    const HistoryNews news = w.Settled();
    ASSERT_TRUE(news.course);
    EXPECT_FALSE(news.course->kept);
}

// A file damaged at opening: the states are told after the question, kept only when the file
// was moved aside. Damage met later: the states known go on in the new file.
TEST(HistoryWriterTest, CourseStatesFollowTheDamagedFilesQuestion) {
    for (bool agree : {true, false}) {
        TempDir dir;
        const std::string path = dir.File(History::kFileName);
        {
            auto opened = History::Open(path);
            ASSERT_TRUE(opened.history);
            ASSERT_FALSE(opened.history->KeepCourse(Language::Russian, "lost"));
        }
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            << testsupport::Repeat("not a database at all. ", 200);
        Writer w(path);
        HistoryNews news = w.Settled();
        ASSERT_TRUE(news.damaged);
        EXPECT_FALSE(news.course) << "told before the question was answered";
        w.writer.AnswerDamaged(agree);
        news = w.Settled();
        ASSERT_TRUE(news.course);
        EXPECT_EQ(news.course->kept, agree);
        EXPECT_FALSE(news.course->states[0] || news.course->states[1]);
    }
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    Writer w(path);
    w.writer.KeepCourse(Language::Russian, "russian");
    w.writer.KeepCourse(Language::English, "english");
    ASSERT_FALSE(w.Settled().error);
    Sql(path, "DROP TABLE days;");
    w.writer.Write(Sample(Language::English, kNoon, 'b', 5, 0, LineTally::End::Finished));
    ASSERT_TRUE(w.Settled().damaged);
    w.writer.KeepCourse(Language::English, "newer");
    w.writer.AnswerDamaged(true);
    EXPECT_FALSE(w.Settled().error);
    EXPECT_TRUE(std::filesystem::exists(path + ".damaged-1"));
    EXPECT_EQ(Number(path,
                     "SELECT COUNT(*) FROM course WHERE"
                     " (language = 0 AND state = 'russian') OR"
                     " (language = 1 AND state = 'newer');"),
              2)
        << "the course's states did not go into the new file";
}
