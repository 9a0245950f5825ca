#include "core/historyschema.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/historyfile.h"
#include "core/historyreadings.h"
#include "history_support.h"
#include "test_support.h"

namespace {

using namespace historytest;
using testsupport::TempDir;
using testsupport::W;

// The lines of the first two versions: a row per line, and one per character of each line.
constexpr char kLineTablesOfVersionsOneAndTwo[] =
    "CREATE TABLE lines(id INTEGER PRIMARY KEY, ended INTEGER NOT NULL, day TEXT NOT NULL,"
    " language INTEGER NOT NULL, exercise INTEGER NOT NULL, keystrokes INTEGER NOT NULL,"
    " errors INTEGER NOT NULL, seconds REAL NOT NULL, finished INTEGER NOT NULL);"
    "CREATE TABLE line_chars(line_id INTEGER NOT NULL, language INTEGER NOT NULL,"
    " code INTEGER NOT NULL, asked INTEGER NOT NULL, missed INTEGER NOT NULL,"
    " PRIMARY KEY(line_id, code)) WITHOUT ROWID;"
    "CREATE TABLE line_misses(line_id INTEGER NOT NULL, code INTEGER NOT NULL,"
    " typed INTEGER NOT NULL, count INTEGER NOT NULL, PRIMARY KEY(line_id, code, typed))"
    " WITHOUT ROWID;";

// A file as the first version of the program wrote it.
void WriteVersionOne(const std::string& path) {
    std::string sql =
        "CREATE TABLE schema_version(version INTEGER NOT NULL);"
        "INSERT INTO schema_version VALUES(1);";
    sql += kLineTablesOfVersionsOneAndTwo;
    sql +=
        "INSERT INTO lines VALUES(1, 0, '2025-12-01', 1, 0, 30, 3, 30, 1);"
        "INSERT INTO lines VALUES(2, 0, '2025-12-01', 1, 0, 10, 0, 5, 0);"
        "INSERT INTO line_chars VALUES(1, 1, 120, 30, 3);";
    Sql(path, sql.c_str());
}

TEST(HistoryFile, FirstVersionIsBroughtUpToDateWithItsLines) {
    TempDir dir;
    const std::string path = dir.File(History::kFileName);
    WriteVersionOne(path);
    auto opened = History::Open(path);
    ASSERT_TRUE(opened.history) << opened.error->reason;
    std::vector<DayTotals> days;
    ASSERT_FALSE(ReadDays(*opened.history, Language::English, days));
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].day, "2025-12-01");
    EXPECT_EQ(days[0].keystrokes, 40u);
    EXPECT_DOUBLE_EQ(days[0].seconds, 35);
    EXPECT_DOUBLE_EQ(days[0].best_speed, 27 * 60.0 / 30);
    // New lines go on the day the old ones made.
    LineTally line = Sample(Language::English, kNoon, 'x', 2, 0, LineTally::End::Finished);
    ASSERT_FALSE(opened.history->Record(line));
    ASSERT_FALSE(ReadDays(*opened.history, Language::English, days));
    EXPECT_EQ(days.size(), 2u);
    LetterHistory letters;
    ASSERT_FALSE(ReadRecentLetters(*opened.history, Language::English, EngABCsmall, letters));
    // The old line (3 of 30 missed) and the new one (none of 2) make one window.
    EXPECT_EQ(letters.Weights(EngABCsmall)['x'], LetterHistory::kFloor + 94);
}

// A file as version 2 of the program wrote it: a row per character of each line.
void WriteVersionTwo(const std::string& path) {
    std::string sql =
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE schema_version(version INTEGER NOT NULL);"
        "INSERT INTO schema_version VALUES(2);";
    sql += kLineTablesOfVersionsOneAndTwo;
    sql +=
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
            ASSERT_FALSE(ReadDays(*opened.history, language, days));
            ASSERT_EQ(days.size(), 3u);
            EXPECT_EQ(SumDays(days).characters, 150u * 30 - 150 * 2) << int(language);
            // Every line's counts came along: the newest 100 lines hold 2,000 keys of the letter.
            std::vector<LineKeys> keys;
            ASSERT_FALSE(ReadRecentKeys(*opened.history, language, 3000, keys));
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
        ASSERT_FALSE(ReadRecentKeys(*opened.history, Language::English, 1, keys));
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].keystrokes, 4u);
    }
    EXPECT_EQ(Number(path, "PRAGMA application_id;"), kHistoryApplicationId);
    EXPECT_EQ(Number(path, "PRAGMA user_version;"), kHistorySchemaVersion);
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
        KeptStates states;
        ASSERT_FALSE(ReadKeptStates(h, states));
        EXPECT_FALSE(states.Of(KeptState::Course)[0] || states.Of(KeptState::Course)[1]);
        ASSERT_FALSE(
            h.Record(Sample(Language::English, kNoon, 'a', 5, 0, LineTally::End::Finished)));
        ASSERT_FALSE(h.Keep(KeptState::Course, Language::English, "first"));
        ASSERT_FALSE(h.Keep(KeptState::Course, Language::English, "second"));
        ASSERT_FALSE(h.Keep(KeptState::Course, Language::Russian, W("курс")));
    }
    {
        auto opened = History::Open(path);
        ASSERT_TRUE(opened.history);
        KeptStates states;
        ASSERT_FALSE(ReadKeptStates(*opened.history, states));
        EXPECT_EQ(states.Of(KeptState::Course)[0], W("курс"));
        EXPECT_EQ(states.Of(KeptState::Course)[1], "second");
    }
    // The same file as version 3 wrote it: no course table.
    Sql(path, "DROP TABLE course; PRAGMA user_version=3;");
    {
        auto opened = History::Open(path);
        ASSERT_TRUE(opened.history) << opened.error->reason;
        KeptStates states;
        ASSERT_FALSE(ReadKeptStates(*opened.history, states));
        EXPECT_FALSE(states.Of(KeptState::Course)[0] || states.Of(KeptState::Course)[1]);
        ASSERT_FALSE(opened.history->Keep(KeptState::Course, Language::Russian, "again"));
    }
    EXPECT_EQ(Number(path, "PRAGMA user_version;"), kHistorySchemaVersion);
    EXPECT_EQ(Number(path, "SELECT COUNT(*) FROM lines;"), 1);
    EXPECT_EQ(Number(path, "SELECT COUNT(*) FROM course;"), 1);
}

}  // namespace
