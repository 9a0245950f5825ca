/*
 * Checks the counters' reset and the label texts built from them, as the user would read them. The
 * text functions take plain numbers and return Windows-1251 strings, which U converts so that they
 * can be compared with the UTF-8 literals here. Only the reset works on a PracticeState, clearing
 * it and returning the starting texts in one call.
 */
#include "core/statistics.h"

#include <gtest/gtest.h>

#include "core/cp1251.h"

namespace {

std::string U(const std::string& cp1251_text) {
    return cp1251::ToUtf8(cp1251_text);
}

TEST(Statistics, ResetZeroesTheCountersAndGivesTheFirstTexts) {
    PracticeState state;
    state.LetterCount = 70000;
    state.ErrorCount = 9;
    state.SpeedCount = 5;
    const StatisticsTexts texts = ResetStatistics(state);
    EXPECT_EQ(state.LetterCount, 0u);
    EXPECT_EQ(state.ErrorCount, 0u);
    EXPECT_EQ(state.SpeedCount, 0);
    // The starting text has two spaces before the zero, while LettersText puts one before its
    // number.
    EXPECT_EQ(U(texts.letters), "Всего букв:  0");
    EXPECT_EQ(U(texts.errors), "Всего ошибок: 0");
    EXPECT_EQ(U(texts.percent), "Ошибки в процентах: 0%");
    EXPECT_EQ(U(texts.speed), "Скорость: 0 символов в мин.");
}

TEST(Statistics, CountsArePlainDigitsThatDoNotWrap) {
    EXPECT_EQ(U(LettersText(1)), "Всего букв: 1");
    // 65536 is the first value that a 16-bit counter would show as 0.
    EXPECT_EQ(U(LettersText(65536)), "Всего букв: 65536");
    EXPECT_EQ(U(ErrorsText(1234567)), "Всего ошибок: 1234567");
}

struct PercentRow {
    std::string name;
    std::uint64_t letters, errors;
    char separator;
    std::string expected;  // empty: the label stays as it is
};

class ErrorPercent : public testing::TestWithParam<PercentRow> {};

// Ties go up: 1 of 32 is 3.125% and gives 3.13, where rounding half to even would give 3.12. On
// either side of a tie, 1 of 20000 is exactly 0.005% and gives 0.01, while 1 of 20001 falls just
// short and gives 0.00.
TEST_P(ErrorPercent, TwoDecimalsRoundedHalfUp) {
    const PercentRow& row = GetParam();
    const auto text = ErrorPercentText(row.letters, row.errors, row.separator);
    // No text is returned when there are no errors, with or without letters typed. That differs
    // from a share too small to show, as 1 of 30000 still gives "0.00".
    if (row.expected.empty()) {
        EXPECT_FALSE(text.has_value());
    } else {
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(U(*text), "Ошибки в процентах: " + row.expected + "%");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ErrorPercent,
                         testing::Values(PercentRow{"OneOfThree", 3, 1, '.', "33.33"},
                                         PercentRow{"TwoOfThree", 3, 2, '.', "66.67"},
                                         PercentRow{"OneOfEight", 8, 1, '.', "12.50"},
                                         PercentRow{"OneOf30000", 30000, 1, '.', "0.00"},
                                         PercentRow{"FirstKeyWrongComma", 1, 1, ',', "100,00"},
                                         PercentRow{"HalfUp3125", 32, 1, '.', "3.13"},
                                         PercentRow{"HalfUp0625", 160, 1, '.', "0.63"},
                                         PercentRow{"HalfUp0005", 20000, 1, '.', "0.01"},
                                         PercentRow{"JustBelowHalf", 20001, 1, '.', "0.00"},
                                         PercentRow{"PastOldWrap", 200000, 100000, '.', "50.00"},
                                         PercentRow{"NoErrors", 10, 0, '.', ""},
                                         PercentRow{"NoKeystrokes", 0, 0, '.', ""}),
                         [](const auto& info) { return info.param.name; });

struct SpeedRow {
    std::string name;
    std::int32_t count;
    int interval_ms;
    std::string expected;
};

class Speed : public testing::TestWithParam<SpeedRow> {};

// The speed is count * 60000 / interval_ms: 23 characters in 5000 ms make 276 a minute. Whole
// results carry no separator, and 1 in 7000 ms is written with 15 significant digits.
TEST_P(Speed, ShortestDecimalForm) {
    EXPECT_EQ(U(SpeedText(GetParam().count, GetParam().interval_ms, ',')),
              "Скорость: " + GetParam().expected + " символов в мин.");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Speed,
    testing::Values(SpeedRow{"Idle", 0, 5000, "0"}, SpeedRow{"One", 1, 5000, "12"},
                    SpeedRow{"Ten", 10, 5000, "120"}, SpeedRow{"TwentyThree", 23, 5000, "276"},
                    SpeedRow{"OtherIntervalFraction", 1, 7000, "8,57142857142857"},
                    SpeedRow{"OtherIntervalWhole", 3, 4000, "45"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
