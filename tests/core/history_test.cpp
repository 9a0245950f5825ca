/*
 * Checks the arithmetic of the practice history in memory, from the keys of one line up to the
 * choice of letters to practise. Lines are tallied key by key, tallies give recent error rates and
 * day totals, and LetterHistory turns past misses into weights that MakeWeightedCharLine draws
 * from. The tables hold small hand-worked cases, so a changed rule shows up as a wrong number in a
 * named row.
 */
#include "core/history.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "history_support.h"

namespace {

using namespace historytest;

constexpr std::uint8_t A = 'a';
constexpr std::uint8_t B = 'b';

// ---- One line's counts ----

struct Key {
    std::uint8_t expected;
    // Empty when the typed character has no code in the code page; it still counts as a miss.
    std::optional<std::uint8_t> typed;
    double at;
};

struct TallyRow {
    std::string name;
    std::vector<Key> keys;
    std::uint32_t keystrokes, errors;
    double seconds;
    // Letters left out are expected to have zero counts.
    std::map<std::uint8_t, CharCounts> chars;
    // The key holds the expected letter in the high byte and the typed one in the low byte: a with
    // b typed instead is 0x6162. A character without a code leaves the low byte zero.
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
    // The time runs from the first key to the last, so keys at 10 and 11.5 make 1.5 seconds and a
    // single key makes 0.
    EXPECT_DOUBLE_EQ(tally.Seconds(), row.seconds);
    // Walks all 256 codes rather than the listed letters, so a count credited to the wrong letter
    // fails too.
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
    // One key spans no time, so there is no speed to report rather than a division by zero.
    EXPECT_FALSE(tally.Speed().has_value());
    tally.Add(A, B, 1);
    tally.Add(A, A, 2);
    // Two correct keys in two seconds.
    EXPECT_DOUBLE_EQ(tally.Speed().value(), 60.0);
}

// ---- Error rates ----

struct RateRow {
    std::string name;
    // One entry per line of practice, each with the counts of the same letter.
    std::vector<CharCounts> newest_first;
    // Counted in appearances of the letter, not in lines.
    std::uint32_t limit;
    std::optional<double> rate;
};

class RecentRate : public testing::TestWithParam<RateRow> {};

TEST_P(RecentRate, CoversOnlyTheNewestAppearances) {
    const RateRow& row = GetParam();
    const auto rate = RecentErrorRate(row.newest_first, row.limit);
    // Stops here on a mismatch, so both values exist when they are dereferenced below.
    ASSERT_EQ(rate.has_value(), row.rate.has_value());
    if (rate) {
        EXPECT_NEAR(*rate, *row.rate, 1e-9);
    }
}

// A letter that was not asked has no rate, which differs from a rate of 0. Within the window the
// counts are summed, (1 + 3) / (10 + 10) = 0.2. For the line that crosses the limit, 100 of its
// 200 appearances fit, so its 20 misses count as 10 and the rate is 10 / 200.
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
    // The first two lines make 10 + 10 = 20 keystrokes, which reaches the limit, so the line of z
    // is left out.
    const auto counts = RecentKeyCounts(lines, 20);
    // Misses and appearances are summed across lines before dividing: (1 + 4) / (5 + 10).
    EXPECT_NEAR(KeyErrorRate(counts, {A}).value(), 5.0 / 15, 1e-9);
    EXPECT_NEAR(KeyErrorRate(counts, {B}).value(), 0.0, 1e-9);
    EXPECT_FALSE(KeyErrorRate(counts, {'z'}).has_value()) << "a line beyond the window counted";
    EXPECT_FALSE(KeyErrorRate(counts, {'q'}).has_value());
    // A key's small and capital letters count together; an unasked one adds nothing.
    EXPECT_NEAR(KeyErrorRate(counts, {A, 'A'}).value(), 5.0 / 15, 1e-9);
    // Letters are pooled in the same way, not averaged: 5 misses over 15 + 5 appearances.
    EXPECT_NEAR(KeyErrorRate(counts, {A, B}).value(), 5.0 / 20, 1e-9);
}

// ---- Days ----

TEST(Days, LastPracticeDaysAreTheNewestWithKeystrokesOldestFirst) {
    std::vector<DayTotals> days;
    for (const char* d : {"2026-01-05", "2026-01-01", "2026-01-03", "2026-01-04"}) {
        days.push_back({d, 10, 1, 60, 0});
    }
    // The newest date but without keystrokes, so it must not take one of the three places.
    days.push_back({"2026-01-06", 0, 0, 0, 0});
    const auto last = LastPracticeDays(days, 3);
    ASSERT_EQ(last.size(), 3u);
    EXPECT_EQ(last[0].day, "2026-01-03");
    EXPECT_EQ(last[2].day, "2026-01-05");
}

struct DayRow {
    std::string name;
    // The numbers are keystrokes, errors, seconds and best speed, in that order.
    DayTotals day;
    double speed, percent;
};

class DaySpeed : public testing::TestWithParam<DayRow> {};

TEST_P(DaySpeed, SpeedOfCorrectKeysAndErrorPercent) {
    // Only correct keys count for speed: 110 - 10 in 60 seconds is 100 a minute, while the error
    // percent is taken over all 110. Zero seconds or zero keystrokes must give 0, not a division
    // by zero.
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
    // characters leaves out errors, 90 + 50 = 140, and best_speed is the highest of the days, not
    // a sum or an average.
    const Totals all = SumDays(days);
    EXPECT_DOUBLE_EQ(all.seconds, 90);
    EXPECT_EQ(all.characters, 140u);
    EXPECT_DOUBLE_EQ(all.best_speed, 300);
    const Totals today = DayTotalsOf(days, "2026-01-02");
    EXPECT_EQ(today.characters, 50u);
    EXPECT_DOUBLE_EQ(today.best_speed, 120);
    // A day without a record gives zero totals instead of failing.
    EXPECT_EQ(DayTotalsOf(days, "2026-01-03").characters, 0u);
}

TEST(Days, UnfinishedLinesAddTimeButNoBestSpeed) {
    DayTotals day;
    LineTally line;
    line.Add(A, A, 0);
    line.Add(A, A, 1);
    line.ending = LineTally::End::Unfinished;
    // Two correct keys in one second are 120 a minute, but an unfinished line must not set the
    // best speed. Its time and keystrokes still count, so adding the same line again as finished
    // brings the keystrokes to 4.
    AddToDay(day, line);
    EXPECT_DOUBLE_EQ(day.best_speed, 0);
    EXPECT_DOUBLE_EQ(day.seconds, 1);
    line.ending = LineTally::End::Finished;
    AddToDay(day, line);
    EXPECT_DOUBLE_EQ(day.best_speed, 120);
    EXPECT_EQ(day.keystrokes, 4u);
}

// ---- Hard letters ----

TEST(LetterWeights, NoHistoryGivesEveryLetterTheSameWeight) {
    const auto weights = LetterHistory().Weights(EngABCsmall);
    for (int c = 0; c < 256; ++c) {
        // The floor keeps letters without misses in the draw, while characters outside the
        // exercise's set weigh 0.
        EXPECT_EQ(weights[c],
                  EngABCsmall.Contains(static_cast<std::uint8_t>(c)) ? LetterHistory::kFloor : 0u)
            << c;
    }
}

TEST(LetterWeights, MissedLettersWeighMoreAndOldMissesAreForgotten) {
    LetterHistory history;
    // Lines are added oldest first here, the reverse of the lists given to RecentErrorRate.
    history.Add(LineOf('q', 100, 100));  // long ago: all wrong
    history.Add(LineOf('q', 200, 0));    // since then 200 right
    history.Add(LineOf('x', 20, 10));
    const auto weights = history.Weights(EngABCsmall);
    EXPECT_EQ(weights['q'], LetterHistory::kFloor) << "misses beyond 200 appearances counted";
    // 10 misses in 20 appearances are a rate of 0.5, which adds 500 to the floor.
    EXPECT_EQ(weights['x'], LetterHistory::kFloor + 500);
    EXPECT_EQ(weights['a'], LetterHistory::kFloor);
}

TEST(HardLetterLine, KeepsTheLineRulesAndDrawsMissedLettersMoreOften) {
    LetterHistory history;
    history.Add(LineOf('x', 100, 50));
    const auto weights = history.Weights(EngABCsmall);
    // A fixed seed makes the 400 lines the same on each run, so the frequency checks below do not
    // fail by chance.
    Random random(13);
    PracticeState state;
    state.LineWidth = 78;
    std::map<char, int> seen;
    for (int i = 0; i < 400; ++i) {
        MakeWeightedCharLine(state, weights, random);
        // Must come before front() and back(), which are undefined on an empty string.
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
            // Spaces are counted as well, for the check after the loop.
            ++seen[c];
        }
    }
    // Weight 550 against 50: about eleven times as often. Every letter still appears.
    for (char c = 'a'; c <= 'z'; ++c) {
        EXPECT_GT(seen[c], 0) << c;
    }
    // A factor of 6 leaves room for random spread below the expected eleven, yet an unweighted
    // draw would still fail it.
    EXPECT_GT(seen['x'], 6 * seen['a']);
    // Spaces keep the share of a plain draw of 26 members: 4 in 30 of the raw draw.
    EXPECT_GT(seen[' '], 0);
}

}  // namespace
