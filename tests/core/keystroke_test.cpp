/*
 * Plays single keys against a practice line and checks the verdict together with every change the
 * key makes to the state. CheckKeystroke gets a PracticeState, a key and the length of the line as
 * shown; the tests then look at the underscores that replace typed characters, the cursor, and the
 * letter, error and speed counts. Parameter rows cover wrong keys, keys that must not count and
 * the net speed. The last test feeds such verdicts with their times to a LineMeter, which turns
 * them into a line's figures.
 */
#include "core/keystroke.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The cursor counts from 1, so 1 stands on the first character. The counters keep their defaults,
// from which the tests count up.
PracticeState Line(const std::string& text) {
    PracticeState state;
    state.CurrentLine = text;
    state.CursorPos = 1;
    return state;
}

TEST(Keystroke, TypingAWholeLineTurnsItIntoUnderscoresLeftToRight) {
    PracticeState state = Line("ab c");
    const std::vector<std::string> after = {"_b c", "__ c", "___c", "____"};
    for (std::size_t i = 0; i < after.size(); ++i) {
        const Keystroke k = CheckKeystroke(state, std::uint8_t("ab c"[i]), 4);
        // The last key, i = 3, makes i + 1 equal to 4 and so must report LineFinished; the cursor
        // then stands at 5, one past the line.
        EXPECT_EQ(k, i + 1 < after.size() ? Keystroke::Correct : Keystroke::LineFinished) << i;
        EXPECT_EQ(state.CurrentLine, after[i]);
        EXPECT_EQ(state.CursorPos, static_cast<int>(i) + 2);
    }
    EXPECT_EQ(state.LetterCount, 4u);
    EXPECT_EQ(state.ErrorCount, 0u);
    EXPECT_EQ(state.SpeedCount, 4);
}

struct WrongRow {
    std::string name;
    // No value stands for a key whose character has no byte in the code page; it still counts as
    // an error.
    std::optional<std::uint8_t> typed;
};

class WrongKey : public testing::TestWithParam<WrongRow> {};

TEST_P(WrongKey, CountsAnErrorAndMovesNothing) {
    PracticeState state = Line("\xE0z");  // "а", then "z"
    state.SpeedCount = 0;
    // Pressed twice, since the second press shows that the first left the cursor where it was.
    // Both raise LetterCount as well as ErrorCount.
    EXPECT_EQ(CheckKeystroke(state, GetParam().typed, 2), Keystroke::Wrong);
    EXPECT_EQ(CheckKeystroke(state, GetParam().typed, 2), Keystroke::Wrong);
    EXPECT_EQ(state.CurrentLine, "\xE0z");
    EXPECT_EQ(state.CursorPos, 1);
    EXPECT_EQ(state.ErrorCount, 2u);
    EXPECT_EQ(state.LetterCount, 2u);
    EXPECT_EQ(state.SpeedCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, WrongKey,
                         testing::Values(WrongRow{"Enter", 13}, WrongRow{"Backspace", 8},
                                         WrongRow{"CapitalForSmall", 0xC0},
                                         WrongRow{"YoForYe", 0xB8}, WrongRow{"Underscore", '_'},
                                         WrongRow{"OutsideTheCodePage", std::nullopt}),
                         [](const auto& info) { return info.param.name; });

struct IgnoredRow {
    std::string name;
    std::string line;
    int cursor;
    // The length of the line on screen, which can differ from the stored one; a cursor beyond
    // either makes the key Ignored.
    std::size_t shown;
};

class IgnoredKey : public testing::TestWithParam<IgnoredRow> {};

TEST_P(IgnoredKey, NothingIsCounted) {
    PracticeState state = Line(GetParam().line);
    state.CursorPos = GetParam().cursor;
    state.SpeedCount = 3;
    EXPECT_EQ(CheckKeystroke(state, std::uint8_t('a'), GetParam().shown), Keystroke::Ignored);
    EXPECT_EQ(state.LetterCount, 0u);
    EXPECT_EQ(state.ErrorCount, 0u);
    EXPECT_EQ(state.SpeedCount, 3);
    EXPECT_EQ(state.CurrentLine, GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Guard, IgnoredKey,
                         testing::Values(IgnoredRow{"NoLineYet", "", 0, 0},
                                         IgnoredRow{"EmptyLine", "", 1, 0},
                                         IgnoredRow{"PastTheEnd", "ab", 3, 2},
                                         IgnoredRow{"ShownLineShorter", "ab", 2, 1},
                                         IgnoredRow{"FailedLineShownEmpty", "", 1, 5}),
                         [](const auto& info) { return info.param.name; });

struct SpeedRow {
    std::string name;
    std::vector<bool> correct;  // the keystrokes of one period
    int speed;
};

class SpeedCount : public testing::TestWithParam<SpeedRow> {};

TEST_P(SpeedCount, NetCountNeverBelowZero) {
    // Twenty characters outlast the longest row of ten keys, so no row finishes the line.
    PracticeState state = Line(std::string(20, 'a'));
    for (bool right : GetParam().correct) {
        CheckKeystroke(state, std::uint8_t(right ? 'a' : 'b'), 20);
    }
    EXPECT_EQ(state.SpeedCount, GetParam().speed);
}

// The floor of zero holds at each key, not at the end of the period: wrong then right goes 0, 0,
// 1, while a sum cut off at the end would give 0.
INSTANTIATE_TEST_SUITE_P(
    Periods, SpeedCount,
    testing::Values(SpeedRow{"TenRight", std::vector<bool>(10, true), 10},
                    SpeedRow{"WrongThenRight", {false, true}, 1},
                    SpeedRow{"RightThenWrong", {true, false}, 0},
                    SpeedRow{"ThreeRightTwoWrong", {true, true, true, false, false}, 1}),
    [](const auto& info) { return info.param.name; });

TEST(Keystroke, CountersGoOnPastSixteenBits) {
    PracticeState state = Line("a");
    // The largest 16-bit value; a counter of that width would wrap to 0 on the next key.
    state.LetterCount = 65535;
    state.ErrorCount = 65535;
    CheckKeystroke(state, std::uint8_t('b'), 1);
    EXPECT_EQ(state.LetterCount, 65536u);
    EXPECT_EQ(state.ErrorCount, 65536u);
}

TEST(Keystroke, AnUnderscoreInTheLineIsTypedAsAnUnderscore) {
    PracticeState state = Line("_-");
    // Replacing an underscore by an underscore leaves the text as it was, so only the cursor shows
    // the progress.
    EXPECT_EQ(CheckKeystroke(state, std::uint8_t('_'), 2), Keystroke::Correct);
    EXPECT_EQ(state.CurrentLine, "_-");
    EXPECT_EQ(state.CursorPos, 2);
}

}  // namespace

TEST(LineMeter, TimesTheLineFromItsFirstCountedKeyToItsLastAndCountsTheWrongOnes) {
    LineMeter meter;
    EXPECT_EQ(meter.Figures(5), (LineFigures{5, 0, 0}));
    meter.Key(Keystroke::Ignored, 100);  // before the line came: no start
    meter.Key(Keystroke::Wrong, 1'000);
    meter.Key(Keystroke::Correct, 1'250);
    meter.Key(Keystroke::Ignored, 9'000);
    meter.Key(Keystroke::Wrong, 1'400);
    meter.Key(Keystroke::LineFinished, 2'600);
    // 2'600 - 1'000 = 1'600: the wrong key at 1'000 starts the clock, while the ignored one at 100
    // does not. The two wrong keys make the second figure.
    EXPECT_EQ(meter.Figures(3), (LineFigures{3, 2, 1'600}));
    meter.Reset();
    meter.Key(Keystroke::Correct, 5'000);
    // A single key is both first and last, so its line took no time.
    EXPECT_EQ(meter.Figures(1), (LineFigures{1, 0, 0}));
}
