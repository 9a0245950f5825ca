/*
 * Records lines through History and reads them back as day totals, recent key counts, progress and
 * letter weights. The lines have a known number of keys and misses, so the expected values can be
 * worked out by hand. The first test closes and reopens the file between writing and reading; the
 * second checks how far back a letter's misses are found.
 */
#include "core/historyreadings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/historyfile.h"
#include "history_support.h"
#include "test_support.h"

namespace {

using namespace historytest;
using testsupport::TempDir;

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
    ASSERT_FALSE(ReadDays(*opened.history, Language::English, days));
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].day, LocalDay(kNoon));
    EXPECT_EQ(days[0].keystrokes, 20u);
    EXPECT_EQ(days[0].errors, 5u);
    // Each 10-key line takes 9 seconds, one for each gap between keys.
    EXPECT_DOUBLE_EQ(days[0].seconds, 18);
    // The finished line: 5 correct keys in 9 seconds; the unfinished one is faster but does not
    // count.
    EXPECT_DOUBLE_EQ(days[0].best_speed, 5 * 60.0 / 9);
    EXPECT_EQ(days[1].day, LocalDay(kNoon + 2 * kDay));

    std::vector<LineKeys> keys;
    ASSERT_FALSE(ReadRecentKeys(*opened.history, Language::English, 15, keys));
    // Whole lines are taken until 15 keys are reached: the newest gives 10 and the one before it
    // 10 more. The oldest stays out, so x has 1 miss in 10 and not 6 in 20.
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
    // The same object is loaded again, so loading has to replace what it holds; with the Russian
    // day kept there would be 3 days.
    ASSERT_FALSE(LoadProgress(*opened.history, Language::English, LocalDay(kNoon), progress));
    EXPECT_EQ(progress.days.size(), 2u);
    // 20 keys less 5 misses; the later day adds 10 less 1, which makes the 24.
    EXPECT_EQ(progress.today.characters, 15u);
    EXPECT_EQ(progress.all_time.characters, 24u);

    LetterHistory letters;
    ASSERT_FALSE(ReadRecentLetters(*opened.history, Language::English, EngABCsmall, letters));
    const auto weights = letters.Weights(EngABCsmall);
    EXPECT_EQ(weights['x'], LetterHistory::kFloor + 300);  // 6 of 20
    EXPECT_EQ(weights['a'], LetterHistory::kFloor);
}

TEST(HistoryFile, RareLetterLongAgoStillCountsForTheHardLetters) {
    TempDir dir;
    auto opened = History::Open(dir.File(History::kFileName));
    ASSERT_TRUE(opened.history);
    History& h = *opened.history;
    // Long ago: 'z' half missed. Since then 1,500 lines without a 'z', a day apart.
    ASSERT_FALSE(h.Record(Sample(Language::English, kNoon, 'z', 10, 5, LineTally::End::Finished)));
    // These lines would push z out of a window shared by all letters, so the reading has to look
    // back for each letter by itself. 5 of 10 missed then gives the 500 below.
    for (int i = 1; i <= 1500; ++i) {
        ASSERT_FALSE(h.Record(
            Sample(Language::English, kNoon + i * kDay, 'a', 10, 0, LineTally::End::Finished)));
    }
    LetterHistory letters;
    ASSERT_FALSE(ReadRecentLetters(h, Language::English, EngABCsmall, letters));
    const auto weights = letters.Weights(EngABCsmall);
    EXPECT_EQ(weights['z'], LetterHistory::kFloor + 500);
    EXPECT_EQ(weights['a'], LetterHistory::kFloor);
}

}  // namespace
