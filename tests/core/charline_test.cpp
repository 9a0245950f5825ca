/*
 * Tests the drill lines made of random characters, both as drawn and as finished. DrawCharLine
 * gives a raw string of exactly the asked width in which spaces may fall anywhere; MakeCharLine
 * puts a tidied line into the PracticeState and sets the cursor back to 1. The parameterised tests
 * run every class through both and check tidiness, the share of spaces and that each member turns
 * up. Random is always seeded with a fixed number, so a failure can be repeated.
 */
#include "core/charline.h"

#include <gtest/gtest.h>

#include <string>

#include "core/catalogue.h"

namespace {

struct LineRow {
    std::string name;
    const CharClass* cls;
    int drawable;  // members a draw can give: codes 33 to 255
};

class CharLineForClass : public testing::TestWithParam<LineRow> {};

TEST_P(CharLineForClass, FinishedLinesAreTidyAndHoldOnlyMembers) {
    Random random(7);
    for (int width : {60, 78}) {
        PracticeState state;
        state.ActiveCharClass = *GetParam().cls;
        state.LineWidth = width;
        for (int i = 0; i < 300; ++i) {
            // Moved off the start before each call, so the check for 1 below proves that
            // MakeCharLine resets it.
            state.CursorPos = 17;
            MakeCharLine(state, random);
            const std::string& line = state.CurrentLine;
            // Must stop the test here, because front() and back() on an empty string are
            // undefined.
            ASSERT_FALSE(line.empty());
            // An upper bound, not an equality: a finished line has no space at its ends and no
            // double spaces, so it may be shorter than the raw draw.
            EXPECT_LE(static_cast<int>(line.size()), width);
            EXPECT_NE(line.front(), ' ') << line;
            EXPECT_NE(line.back(), ' ') << line;
            EXPECT_EQ(line.find("  "), std::string::npos) << line;
            for (char c : line) {
                if (c != ' ') {
                    // The cast comes before the test because char may be signed, and a code such
                    // as 224 would then be negative.
                    EXPECT_TRUE(state.ActiveCharClass.Contains(static_cast<std::uint8_t>(c)))
                        << static_cast<int>(static_cast<unsigned char>(c));
                }
            }
            EXPECT_EQ(state.CursorPos, 1);
        }
    }
}

TEST_P(CharLineForClass, RawDrawHasTheWidthAndTheExpectedShareOfSpaces) {
    Random random(20261216);
    int spaces = 0;
    int total = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::string raw = DrawCharLine(*GetParam().cls, 78, random);
        ASSERT_EQ(raw.size(), 78u);
        for (char c : raw) {
            spaces += c == ' ';
        }
        total += static_cast<int>(raw.size());
    }
    // Each drawable member and each of the four space codes is equally likely.
    const double expected = 4.0 / (GetParam().drawable + 4);
    // With 10 drawable figures the expected share is 4 / 14, about 0.286; with 64 letters it is 4
    // / 68, about 0.059. The sample is 3000 * 78 = 234000 characters, for which the standard error
    // stays below 0.001, so the tolerance of 0.01 leaves ample room for chance.
    const double share = static_cast<double>(spaces) / total;
    EXPECT_NEAR(share, expected, 0.01) << "spaces " << spaces << " of " << total;
}

TEST_P(CharLineForClass, EveryMemberTurnsUp) {
    Random random(3);
    CharClass seen;
    for (int i = 0; i < 500; ++i) {
        for (char c : DrawCharLine(*GetParam().cls, 78, random)) {
            if (c != ' ') {
                seen.Add(static_cast<std::uint8_t>(c));
            }
        }
    }
    // Equality works both ways: no member is missing and no foreign code was drawn. In 500 * 78 =
    // 39000 draws even the largest class, 68 outcomes with the spaces, gives each one about 570
    // times.
    EXPECT_EQ(seen, *GetParam().cls);
}

// The number in each row is the size of the class, since all members lie between 33 and 255. It
// must follow any change to a class, or the expected share of spaces goes wrong.
INSTANTIATE_TEST_SUITE_P(
    NineClasses, CharLineForClass,
    testing::Values(LineRow{"RusABCsmall", &RusABCsmall, 32},
                    LineRow{"EngABCsmall", &EngABCsmall, 26}, LineRow{"RusABCbig", &RusABCbig, 64},
                    LineRow{"EngABCbig", &EngABCbig, 52}, LineRow{"RusVowels", &RusVowels, 10},
                    LineRow{"EngVowels", &EngVowels, 8}, LineRow{"Figures", &Figures, 10},
                    LineRow{"RusSymbols", &RusSymbols, 16}, LineRow{"EngSymbols", &EngSymbols, 23}),
    [](const auto& info) { return info.param.name; });

TEST(CharLine, RussianLettersIncludeYa) {
    // "я" is the last code of the page; a whole-alphabet drill must show it.
    Random random(11);
    PracticeState state;
    state.ActiveCharClass = RusABCsmall;
    state.LineWidth = 60;
    bool seen = false;
    // Ends at the first hit; 200 lines only bound the search.
    for (int i = 0; i < 200 && !seen; ++i) {
        MakeCharLine(state, random);
        seen = state.CurrentLine.find('\xFF') != std::string::npos;
    }
    EXPECT_TRUE(seen);
}

TEST(CharLine, EmptyClassGivesAnEmptyLine) {
    Random random(5);
    PracticeState state;
    // Old text and a moved cursor show that an empty class still overwrites both instead of
    // returning early. The class of a new PracticeState is empty.
    state.CurrentLine = "old";
    state.CursorPos = 3;
    MakeCharLine(state, random);
    EXPECT_EQ(state.CurrentLine, "");
    EXPECT_EQ(state.CursorPos, 1);
}

TEST(CharLine, LeavesTheRestOfTheStateAlone) {
    Random random(5);
    PracticeState state;
    // The values set below are what MakeCharLine has to leave untouched; a counter it cleared
    // would show up as a changed number.
    state.ActiveCharClass = Figures;
    state.ExerciseCode = kCodeFigures;
    state.LetterCount = 12;
    state.ErrorCount = 3;
    state.SpeedCount = 4;
    state.SentenceStart = true;
    MakeCharLine(state, random);
    EXPECT_EQ(state.ExerciseCode, kCodeFigures);
    EXPECT_EQ(state.LetterCount, 12u);
    EXPECT_EQ(state.ErrorCount, 3u);
    EXPECT_EQ(state.SpeedCount, 4);
    EXPECT_TRUE(state.SentenceStart);
}

TEST(CharLine, SameSeedSameLine) {
    PracticeState a, b;
    a.ActiveCharClass = b.ActiveCharClass = EngABCbig;
    // Two generators with one seed, because a shared one would have moved on before the second
    // line.
    Random ra(99), rb(99);
    MakeCharLine(a, ra);
    MakeCharLine(b, rb);
    EXPECT_EQ(a.CurrentLine, b.CurrentLine);
}

}  // namespace
