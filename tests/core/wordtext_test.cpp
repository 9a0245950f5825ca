/*
 * Checks the routines that work on texts of at most 255 Windows-1251 characters, and the key
 * filter for digits. The two case-mapping tests loop over character codes directly; the rest is
 * table-driven, where a row struct carries a case name, the input and the expected result, and one
 * TEST_P body does the call for the whole table. Text rows hold a callable, so that routines with
 * different parameters can share one body. Positions count from 1, and 0 stands for "no such
 * word". The two long sample strings are exactly 255 characters, so rows that use them reach the
 * last position and rows that append to them go past it.
 */
#include "core/wordtext.h"
#include "core/digitkey.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "core/cp1251.h"
#include "tests/core/test_support.h"

namespace {

using testsupport::Repeat;
using testsupport::W;

// "abc " 63 times and "xyz": 255 characters, 64 words.
const std::string kFullOfWords = Repeat("abc ", 63) + "xyz";
// 255 letters and no space: one word.
const std::string kOneLongWord(255, 'q');

// --- Case mapping of single characters ---------------------------------------------------

TEST(CaseMapping, EveryLetterPairMapsBothWays) {
    // One byte per letter is needed for the index to pair both strings: 26 Latin and 33 Cyrillic
    // letters make 59. In UTF-8 the Cyrillic letters would take two bytes each and the size checks
    // would fail.
    const std::string capitals = W("ABCDEFGHIJKLMNOPQRSTUVWXYZАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
    const std::string smalls = W("abcdefghijklmnopqrstuvwxyzабвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    ASSERT_EQ(capitals.size(), 59u);
    ASSERT_EQ(smalls.size(), 59u);
    // In Windows-1251 the pairs lie 32 codes apart, except Ё (0xA8) and ё (0xB8), which are 16
    // apart. A mapping by one fixed offset would fail on that pair.
    for (std::size_t i = 0; i < capitals.size(); ++i) {
        // Plain char may be signed, so the cast keeps Cyrillic codes in 128 to 255, and int makes
        // the message show a number instead of a raw byte.
        const int code = static_cast<unsigned char>(capitals[i]);
        EXPECT_EQ(CharToLower(capitals[i]), smalls[i]) << "capital " << code;
        EXPECT_EQ(CharToUpper(smalls[i]), capitals[i]) << "capital " << code;
        // A letter already in the wanted case has to come back unchanged, so mapping twice gives
        // the same as mapping once.
        EXPECT_EQ(CharToLower(smalls[i]), smalls[i]) << "capital " << code;
        EXPECT_EQ(CharToUpper(capitals[i]), capitals[i]) << "capital " << code;
    }
}

TEST(CaseMapping, EverythingButLettersIsLeftAlone) {
    const std::string letters =
        W("ABCDEFGHIJKLMNOPQRSTUVWXYZАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"
          "abcdefghijklmnopqrstuvwxyzабвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    // The counter is an int because an 8-bit one would wrap before reaching 256. With 118 letters
    // skipped, 138 codes are checked, NUL among them.
    for (int code = 0; code < 256; ++code) {
        const char c = static_cast<char>(code);
        // Letters of other Cyrillic alphabets, such as Є at 0xAA, are not in the list, so they
        // count as non-letters here and must map to themselves.
        if (letters.find(c) != std::string::npos) {
            continue;
        }
        EXPECT_EQ(CharToLower(c), c) << code;
        EXPECT_EQ(CharToUpper(c), c) << code;
    }
}

// --- Texts in, text out ----------------------------------------------------------------------

struct TextRow {
    // Doubles as the gtest case name, so it must be unique within the table and hold no spaces or
    // punctuation.
    std::string name;
    // Called inside the test body, so a failure in the routine is reported under its own row.
    std::function<ShortStr()> run;
    std::string expected;  // Windows-1251
    // gtest finds this through argument-dependent lookup. Without it a failing row would be
    // printed as a dump of the object's bytes.
    friend void PrintTo(const TextRow& row, std::ostream* os) { *os << row.name; }
};

class TextRoutines : public testing::TestWithParam<TextRow> {};

TEST_P(TextRoutines, GiveTheExpectedText) {
    const ShortStr result = GetParam().run();
    // gtest prints Windows-1251 letters as escapes, so the message repeats both texts in UTF-8 to
    // make them readable.
    EXPECT_EQ(result, GetParam().expected) << "got \"" << cp1251::ToUtf8(result) << "\", want \""
                                           << cp1251::ToUtf8(GetParam().expected) << "\"";
    // Holds for each row whatever it expects, so a row with an expected text over the limit fails
    // here even when the texts agree.
    EXPECT_LE(result.size(), kShortStrMax);
}

// Two members are enough to show that a set is applied character by character: "a,b.c" becomes "a
// b c", with the letters left alone.
CharClass CommaAndStop() {
    return CharClass::Of({',', '.'});
}

// ExtractWord takes the first word's number, a word count and the text, and gives the stretch from
// that word's start to the last word's end: inner spaces stay, outer ones go. Asking for 9 words
// from the second of " ab cd  ef  " gives "cd  ef"; a zero number, a zero count or a number past
// the last word gives an empty text. CollapseSpaces drops leading spaces but leaves one at the
// end, so "  ab   cd  " becomes "ab cd ".
INSTANTIATE_TEST_SUITE_P(
    Cases, TextRoutines,
    testing::Values(
        TextRow{"LowerCaseStrBothAlphabets", [] { return LowerCaseStr(W("ABC АБВ Ёё XYZ ЯЮ")); },
                W("abc абв ёё xyz яю")},
        TextRow{"LowerCaseStrKeepsTheFirst255", [] { return LowerCaseStr(std::string(300, 'Q')); },
                std::string(255, 'q')},
        TextRow{"ExtractSecondOfSpacedWords", [] { return ExtractWord(2, 1, "  ab  cd  "); }, "cd"},
        TextRow{"ExtractTwoKeepsInnerSpaces", [] { return ExtractWord(1, 2, "  ab  cd  "); },
                "ab  cd"},
        TextRow{"ExtractTwoFromTheMiddle", [] { return ExtractWord(2, 2, "ab cd ef"); }, "cd ef"},
        TextRow{"ExtractPastTheLastWord", [] { return ExtractWord(3, 1, "ab cd"); }, ""},
        TextRow{"ExtractWordZero", [] { return ExtractWord(0, 1, "ab"); }, ""},
        TextRow{"ExtractCountZero", [] { return ExtractWord(1, 0, "ab"); }, ""},
        TextRow{"ExtractFromEmpty", [] { return ExtractWord(1, 1, ""); }, ""},
        TextRow{"ExtractCount255TakesTheRest", [] { return ExtractWord(1, 255, "ab ab ab "); },
                "ab ab ab"},
        TextRow{"ExtractCountBeyondTheLastWord", [] { return ExtractWord(2, 9, " ab cd  ef  "); },
                "cd  ef"},
        TextRow{"ExtractLastOf64Words", [] { return ExtractWord(64, 1, kFullOfWords); }, "xyz"},
        TextRow{"ExtractAll64Words", [] { return ExtractWord(1, 255, kFullOfWords); },
                kFullOfWords},
        TextRow{"Extract255LetterWord", [] { return ExtractWord(1, 1, kOneLongWord); },
                kOneLongWord},
        TextRow{"ExtractSeesOnlyTheFirst255",
                [] { return ExtractWord(2, 1, std::string(255, 'a') + " b"); }, ""},
        TextRow{"TrimBothEnds", [] { return TrimSpaces("  a  b  "); }, "a  b"},
        TextRow{"TrimOnlySpaces", [] { return TrimSpaces("     "); }, ""},
        TextRow{"TrimLeavesTabs", [] { return TrimSpaces("\t a \t"); }, "\t a \t"},
        TextRow{"CollapseRuns", [] { return CollapseSpaces("  ab   cd  "); }, "ab cd "},
        TextRow{"CollapseKeepsOneTrailing", [] { return CollapseSpaces("a "); }, "a "},
        TextRow{"CollapseOneSpace", [] { return CollapseSpaces(" "); }, ""},
        TextRow{"CollapseLeavesOtherBlanks", [] { return CollapseSpaces("a\t\t b\xA0\xA0"); },
                "a\t\t b\xA0\xA0"},
        TextRow{"SetToSpacesMarks", [] { return SetToSpaces("a,b.c", CommaAndStop()); }, "a b c"},
        TextRow{"SetToSpacesEmptySet", [] { return SetToSpaces("a,b.c", CharClass()); }, "a,b.c"},
        TextRow{"SetToSpacesAllCodes",
                [] { return SetToSpaces("a,\xDF\x01\xFF", CharClass::All()); }, "     "},
        TextRow{"SetToSpacesKeepsTheFirst255",
                [] { return SetToSpaces(std::string(256, ','), CommaAndStop()); },
                std::string(255, ' ')}),
    [](const auto& info) { return info.param.name; });

// --- Word positions and counts ------------------------------------------------------------

struct WordStartRow {
    std::string name;
    // The position where the search begins and the number of the word wanted, counted from there
    // and not from the start of the text.
    int start, n;
    std::string s;
    int expected;
    friend void PrintTo(const WordStartRow& row, std::ostream* os) { *os << row.name; }
};

class WordStartTable : public testing::TestWithParam<WordStartRow> {};

TEST_P(WordStartTable, FindsThePosition) {
    const WordStartRow& row = GetParam();
    // The call narrows both numbers to eight bits, so rows must stay within 0 to 255; 256 would
    // arrive as 0.
    EXPECT_EQ(
        WordStart(static_cast<std::uint8_t>(row.start), static_cast<std::uint8_t>(row.n), row.s),
        row.expected);
}

// A start inside a word makes the rest of it word one, so start 2 in "ab cd" gives 2. In
// kFullOfWords, 63 groups of 4 characters fill 252 positions, which puts "xyz" at 253. From 254
// the remaining "yz" is word one and there is no second, so the answer is 0; a byte-sized position
// that wrapped past 255 would find words at the beginning again.
INSTANTIATE_TEST_SUITE_P(
    Cases, WordStartTable,
    testing::Values(WordStartRow{"SecondWordAfterTwoSpaces", 1, 2, "ab  cd ef ", 5},
                    WordStartRow{"StartOnASpace", 3, 1, "ab cd ef", 4},
                    WordStartRow{"StartInsideAWordCounts", 2, 1, "ab cd", 2},
                    WordStartRow{"TooFewWords", 1, 3, "  ab  cd  ", 0},
                    WordStartRow{"OnlyASpace", 1, 1, " ", 0},
                    WordStartRow{"StartPastTheEnd", 4, 1, "abc", 0},
                    WordStartRow{"StartZero", 0, 1, "abc", 0},
                    WordStartRow{"WordZero", 1, 0, "abc", 0},
                    WordStartRow{"EmptyText", 1, 1, "", 0},
                    WordStartRow{"LastOf64Words", 1, 64, kFullOfWords, 253},
                    WordStartRow{"FromTheLastPosition", 255, 1, kFullOfWords, 255},
                    WordStartRow{"NoWrapFromTheEnd", 254, 2, kFullOfWords, 0},
                    WordStartRow{"CharacterPast255IsNotThere", 255, 2, kFullOfWords + " z", 0},
                    WordStartRow{"TabIsNotASpace", 1, 2, "a\tb c", 5}),
    [](const auto& info) { return info.param.name; });

struct WordCountRow {
    std::string name;
    std::string s;
    unsigned expected;
    friend void PrintTo(const WordCountRow& row, std::ostream* os) { *os << row.name; }
};

class WordCountTable : public testing::TestWithParam<WordCountRow> {};

TEST_P(WordCountTable, CountsWords) {
    EXPECT_EQ(WordCount(GetParam().s), GetParam().expected);
}

// The most words that fit are 127 times "a " and a final "a": 255 characters, 128 words. 0xA0 is
// the no-break space and does not separate. The "cd" after it is written as escapes because a hex
// escape swallows the hex digits that follow it.
INSTANTIATE_TEST_SUITE_P(
    Cases, WordCountTable,
    testing::Values(WordCountRow{"Empty", "", 0}, WordCountRow{"OneSpace", " ", 0},
                    WordCountRow{"ThreeSpaces", "   ", 0},
                    WordCountRow{"SpacedTwo", "  ab  cd  ", 2},
                    WordCountRow{"Three", "ab cd ef", 3},
                    WordCountRow{"NoBreakSpaceJoins", "ab\xA0\x63\x64", 1},
                    WordCountRow{"SixtyFourIn255", kFullOfWords, 64},
                    WordCountRow{"MostWordsIn255", Repeat("a ", 127) + "a", 128},
                    WordCountRow{"OneLongWord", kOneLongWord, 1},
                    WordCountRow{"OnlyTheFirst255", kOneLongWord + " more words", 1}),
    [](const auto& info) { return info.param.name; });

}  // namespace

namespace {

struct DigitRow {
    std::string name;
    char key;
    char expected;
};

class DigitKeys : public testing::TestWithParam<DigitRow> {};

// The filter hands back the key itself to let it pass and '\0' to drop it, so a single comparison
// covers both outcomes.
TEST_P(DigitKeys, OnlyDigitsAndBackspacePass) {
    EXPECT_EQ(DigitKeyFilter(GetParam().key), GetParam().expected);
}

// 0xEE is the Cyrillic о in Windows-1251 and negative where char is signed, so that row also
// checks codes above 127. Enter is dropped although it is a control key like Backspace.
INSTANTIATE_TEST_SUITE_P(Keys, DigitKeys,
                         testing::Values(DigitRow{"Zero", '0', '0'}, DigitRow{"Nine", '9', '9'},
                                         DigitRow{"Backspace", '\b', '\b'},
                                         DigitRow{"Letter", 'a', '\0'},
                                         DigitRow{"Minus", '-', '\0'}, DigitRow{"Point", '.', '\0'},
                                         DigitRow{"Enter", '\r', '\0'},
                                         DigitRow{"Space", ' ', '\0'},
                                         DigitRow{"CyrillicO", '\xEE', '\0'}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
