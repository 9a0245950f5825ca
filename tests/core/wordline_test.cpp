/*
 * Exercises MakeWordLine, which fills a practice line with words drawn at random from an open word
 * file, and tests PickPunctuation and DrawRecordNumber on their own. PracticeState carries the
 * file, the width, the finished line and the SentenceStart flag, which passes from one line to the
 * next. A word is taken when it and one space still fit the width; a mark is not counted. Chance
 * is handled in three ways: files with one word whose line is fixed, shares over many draws, and a
 * twin generator with the same seed that replays the expected draws.
 */
#include "core/wordline.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/cp1251.h"
#include "core/ioerror.h"
#include "core/wordtext.h"
#include "tests/core/test_support.h"

namespace {

namespace fs = std::filesystem;

using testsupport::Record;
using testsupport::Records;
using testsupport::Split;
using testsupport::W;

// A practice state whose word file is open on bytes written to a fresh folder.
class WordLineTest : public testing::Test {
  protected:
    void Open(const std::string& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // the file is opened for reading.
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
        state_.WordFile.OpenForReading(path_);
    }

    testsupport::TempDir temp_{"kalvexo-wordline"};
    const fs::path& dir_ = temp_.Path();
    // Built from temp_, so it has to stay below it. Members are destroyed in reverse order, which
    // means state_ and its word file go before the folder does.
    std::string path_ = temp_.File("words.dat");
    PracticeState state_;
};

// --- Lines whose text is fixed ------------------------------------------------------------

struct FixedRow {
    std::string name;
    std::vector<std::string> words;
    int width;
    Punctuation punctuation;
    // Chance in percent that a word gets a mark; it has no effect when punctuation is off.
    int percent;
    bool start_before;
    std::string line;
    bool start_after;
    friend void PrintTo(const FixedRow& row, std::ostream* os) { *os << row.name; }
};

class FixedLines : public WordLineTest, public testing::WithParamInterface<FixedRow> {};

// With one record in the file each draw yields the same word, so the line does not depend on the
// seed.
TEST_P(FixedLines, AreExactlyAsExpected) {
    const FixedRow& row = GetParam();
    Open(Records(row.words));
    state_.LineWidth = row.width;
    state_.SentenceStart = row.start_before;
    // The cursor and the exercise code start with values other than the expected ones, so the
    // checks below cannot pass on leftovers.
    state_.CursorPos = 9;
    state_.ExerciseCode = kCodeSyllablesTwo;
    Random random(5);
    MakeWordLine(state_, random, row.punctuation, row.percent);
    EXPECT_EQ(state_.CurrentLine, row.line) << cp1251::ToUtf8(state_.CurrentLine);
    EXPECT_EQ(state_.SentenceStart, row.start_after);
    EXPECT_EQ(state_.CursorPos, 1);
    EXPECT_EQ(state_.ExerciseCode, kCodeWordLine);
}

// Joins n copies with single spaces and none at the end, the form a finished line has. The first
// copy is added unconditionally, so n must be at least 1.
std::string Times(const std::string& word, int n) {
    std::string line = word;
    for (int i = 1; i < n; ++i) {
        line += " " + word;
    }
    return line;
}

// A word costs its length plus one space. At width 60, "abc" costs 4 and fits 15 times; at 78 it
// fits 19 times, since 20 would need 80. "abcd" at width 15 fits exactly 3 times, while ten
// letters at width 10 need 11 and give an empty line. In the last row "abc" needs 4 of 3 columns,
// so no word is placed and the sentence flag stays set for the next line.
INSTANTIATE_TEST_SUITE_P(
    Cases, FixedLines,
    testing::Values(
        FixedRow{"OneRecordFillsSixty",
                 {"abc"},
                 60,
                 Punctuation::Off,
                 30,
                 false,
                 Times("abc", 15),
                 false},
        FixedRow{"OneRecordFillsSeventyEight",
                 {"abc"},
                 78,
                 Punctuation::Off,
                 30,
                 false,
                 Times("abc", 19),
                 false},
        FixedRow{"LastWordFitsWithItsSpace",
                 {"abcd"},
                 15,
                 Punctuation::Off,
                 30,
                 false,
                 Times("abcd", 3),
                 false},
        FixedRow{
            "WordWiderThanTheLine", {"abcdefghij"}, 10, Punctuation::Off, 30, false, "", false},
        FixedRow{"EmptyRecordsGiveAnEmptyLine", {""}, 60, Punctuation::Off, 30, true, "", true},
        FixedRow{"OffKeepsWordsAndTheFlag",
                 {"abc"},
                 20,
                 Punctuation::Off,
                 100,
                 true,
                 Times("abc", 5),
                 true},
        FixedRow{"NoMarksCapitalOnlyFirst",
                 {"abc"},
                 20,
                 Punctuation::On,
                 0,
                 true,
                 "Abc abc abc abc abc",
                 false},
        FixedRow{
            "NoMarksNoSentence", {"abc"}, 20, Punctuation::On, 0, false, Times("abc", 5), false},
        FixedRow{"NegativePercentNoMarks", {"abc"}, 8, Punctuation::On, -3, true, "Abc abc", false},
        FixedRow{"CapitalYo", {W("ёж")}, 6, Punctuation::On, 0, true, W("Ёж ёж"), false},
        FixedRow{
            "CapitalOfANonLetterIsItself", {"7up"}, 8, Punctuation::On, 0, true, "7up 7up", false},
        FixedRow{"CapitalisedWordThatDoesNotFitKeepsTheFlag",
                 {"abc"},
                 3,
                 Punctuation::On,
                 100,
                 true,
                 "",
                 true}),
    [](const auto& info) { return info.param.name; });

TEST_F(WordLineTest, OverlongRecordsAreCutTo30) {
    Open(Record(255, std::string(30, 'x')) + Record(200, std::string(30, 'x')));
    state_.LineWidth = 78;
    Random random(3);
    MakeWordLine(state_, random, Punctuation::Off, 30);
    // Each word is cut to 30 letters and costs 31 columns: two take 62 of the 78, and a third
    // would need 93.
    EXPECT_EQ(state_.CurrentLine, std::string(30, 'x') + " " + std::string(30, 'x'));
}

// --- Marks, capitals and the sentence flag across lines -----------------------------------

struct MarkRow {
    std::string name;
    int percent;
    int width;
    friend void PrintTo(const MarkRow& row, std::ostream* os) { *os << row.name; }
};

class MarkedLines : public WordLineTest, public testing::WithParamInterface<MarkRow> {};

// Keeps its own sentence flag while taking 300 lines apart word by word, and checks that a word is
// capitalised exactly when the one before it ended in a full stop, also across a line break.
TEST_P(MarkedLines, CapitalsFollowFullStopsAcrossLines) {
    const MarkRow& row = GetParam();
    // The words start with lower-case letters, so a changed first letter can only mean a capital.
    // "a" covers a word that is nothing but its first letter.
    const std::vector<std::string> words = {W("дом"),     W("яблоко"), "a",
                                            W("переход"), W("сон"),    W("электростанция")};
    Open(Records(words));
    state_.LineWidth = row.width;
    // Has to agree with the local flag below, which makes the very first word a capital one.
    state_.SentenceStart = true;
    Random random(20261216);
    bool sentence = true;
    std::size_t longest = 0;
    int dots = 0, commas = 0, bare = 0;
    for (int line_no = 0; line_no < 300; ++line_no) {
        MakeWordLine(state_, random, Punctuation::On, row.percent);
        const std::string& line = state_.CurrentLine;
        SCOPED_TRACE(cp1251::ToUtf8(line));
        // The longest word has 14 letters, so at least one word fits at either width.
        ASSERT_FALSE(line.empty());
        ASSERT_LE(line.size(), static_cast<std::size_t>(row.width));
        longest = std::max(longest, line.size());
        EXPECT_EQ(line.find("  "), std::string::npos);
        EXPECT_NE(line.back(), ' ');
        // Taken by value because the mark is cut off the token below.
        for (std::string token : Split(line)) {
            char mark = token.back();
            if (mark == '.' || mark == ',') {
                token.pop_back();
                (mark == '.' ? dots : commas)++;
            } else {
                mark = 0;
                ++bare;
            }
            ASSERT_FALSE(token.empty());
            // Undoes a possible capital so that the word can be looked up in the list; the rest of
            // the word must match unchanged.
            const std::string stored(1, CharToLower(token[0]));
            ASSERT_NE(std::find(words.begin(), words.end(), stored + token.substr(1)), words.end())
                << cp1251::ToUtf8(token);
            EXPECT_EQ(token[0] != stored[0], sentence)
                << "word \"" << cp1251::ToUtf8(token) << "\"";
            // A comma or no mark clears the flag. The value survives the end of the line and is
            // compared with the state there.
            sentence = mark == '.';
        }
        EXPECT_EQ(state_.SentenceStart, sentence);
    }
    // The mark is left out of the fit test, so a line reaches the full width exactly when its
    // last word fitted with its space and got a mark.
    if (row.percent >= 100) {
        // Example at width 60: with 55 columns used, a four-letter word passes because 55 + 4 + 1
        // = 60. Its mark then takes the column counted for the space, and the line ends at 60.
        // Without a mark it would end at 59, which is why the branch for zero percent expects less
        // than the width.
        EXPECT_EQ(longest, static_cast<std::size_t>(row.width));
        EXPECT_EQ(bare, 0);
    }
    if (row.percent <= 0) {
        EXPECT_LT(longest, static_cast<std::size_t>(row.width));
        EXPECT_EQ(dots + commas, 0);
    }
    if (row.percent > 0 && row.percent < 100) {
        EXPECT_GT(dots, 0);
        EXPECT_GT(commas, 0);
        EXPECT_GT(bare, 0);
    }
}

// 250 percent has to behave like 100, with a mark after each word.
INSTANTIATE_TEST_SUITE_P(Percents, MarkedLines,
                         testing::Values(MarkRow{"Never60", 0, 60}, MarkRow{"Default60", 30, 60},
                                         MarkRow{"Default78", 30, 78}, MarkRow{"Always60", 100, 60},
                                         MarkRow{"Always78", 100, 78}, MarkRow{"Over100", 250, 78}),
                         [](const auto& info) { return info.param.name; });

struct ShareRow {
    std::string name;
    int percent;
    // A mark is a full stop in 40 of 100 cases and a comma in the other 60. At 30 percent that
    // gives 0.3 * 0.4 = 0.12 and 0.3 * 0.6 = 0.18.
    double dot, comma;  // expected shares
    friend void PrintTo(const ShareRow& row, std::ostream* os) { *os << row.name; }
};

class MarkShares : public testing::TestWithParam<ShareRow> {};

TEST_P(MarkShares, MatchTheChanceAndSetTheFlag) {
    const ShareRow& row = GetParam();
    PracticeState state;
    Random random(77);
    const int n = 200000;
    int dots = 0, commas = 0;
    for (int i = 0; i < n; ++i) {
        // Alternates the flag before each call, so the check below sees it both set and cleared
        // from either starting value.
        state.SentenceStart = (i % 2) == 0;
        const std::string_view mark = PickPunctuation(state, random, Punctuation::On, row.percent);
        ASSERT_TRUE(mark.empty() || mark == "." || mark == ",") << mark;
        ASSERT_EQ(state.SentenceStart, mark == ".");
        dots += mark == ".";
        commas += mark == ",";
    }
    // With 200000 draws the standard error is about 0.001, so 0.005 leaves room for chance and
    // still catches a wrong share.
    EXPECT_NEAR(static_cast<double>(dots) / n, row.dot, 0.005);
    EXPECT_NEAR(static_cast<double>(commas) / n, row.comma, 0.005);
}

INSTANTIATE_TEST_SUITE_P(Percents, MarkShares,
                         testing::Values(ShareRow{"Default", 30, 0.12, 0.18},
                                         ShareRow{"One", 1, 0.004, 0.006},
                                         ShareRow{"NinetyNine", 99, 0.396, 0.594},
                                         ShareRow{"Hundred", 100, 0.4, 0.6},
                                         ShareRow{"Zero", 0, 0, 0}),
                         [](const auto& info) { return info.param.name; });

TEST(PickPunctuation, OffGivesNothingAndDrawsNothing) {
    for (bool flag : {false, true}) {
        PracticeState state;
        state.SentenceStart = flag;
        Random random(9), twin(9);
        EXPECT_EQ(PickPunctuation(state, random, Punctuation::Off, 100), "");
        EXPECT_EQ(state.SentenceStart, flag);
        // Both generators started from the same seed. If the call had used up a draw, random would
        // be one step ahead and the numbers would normally differ.
        EXPECT_EQ(random(1000000), twin(1000000));
    }
}

// --- The order of the draws ---------------------------------------------------------------

// Each word takes a record draw and then the mark's draws, and the word that ends the line
// has had its record drawn, so the next line goes on from the following draw.
TEST_F(WordLineTest, DrawsRecordThenMarkAndTheDroppedWordCounts) {
    const std::vector<std::string> words = {"one", "two", "three", "four", "fives", "sixsix", "z"};
    Open(Records(words));
    state_.LineWidth = 30;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        // twin replays by hand the draws that MakeWordLine should take from random; one draw too
        // many or too few shifts what follows and shows up in the text.
        Random random(seed), twin(seed);
        state_.SentenceStart = false;
        bool sentence = false;
        for (int line_no = 0; line_no < 3; ++line_no) {
            MakeWordLine(state_, random, Punctuation::On, 50);
            std::string expected;
            // A line that has reached 30 columns ends without another record draw. One that stops
            // at 29 still draws a word, finds that even "z" needs 31, and drops it.
            while (expected.size() < 30) {
                std::string w = words[twin(static_cast<std::uint32_t>(words.size()))];
                if (sentence) {
                    w[0] = CharToUpper(w[0]);
                }
                // Leaving here does not touch the sentence flag, so a capital due to the dropped
                // word goes to the first word of the next line.
                if (expected.size() + w.size() + 1 > 30) {
                    break;
                }
                std::string mark;
                // The second draw happens only when the first grants a mark, so a word uses either
                // two or three draws in all.
                if (twin(100) < 50) {
                    mark = twin(100) < 40 ? "." : ",";
                }
                sentence = mark == ".";
                expected += w + mark + " ";
            }
            // Removes the space behind the last word. The line cannot be empty, as the longest
            // word needs only 7 of 30 columns.
            expected.pop_back();
            ASSERT_EQ(state_.CurrentLine, expected) << "seed " << seed << " line " << line_no;
        }
    }
}

// --- Uniform draws over all records ---------------------------------------------------------

TEST_F(WordLineTest, EveryWholeRecordIsDrawnAlikeAndTheTailNever) {
    const std::vector<std::string> words = {"aa", "bb", "cc", "dd", "ee"};
    // The sixth record lacks its last byte, so the file has 5 * 31 + 30 = 185 bytes and five whole
    // records. "TT" in a line would mean that the tail was drawn.
    Open(Records(words) + Record(2, "TT").substr(0, 30));
    state_.LineWidth = 78;
    Random random(11);
    std::map<std::string, int> seen;
    int total = 0;
    for (int i = 0; i < 4000; ++i) {
        MakeWordLine(state_, random, Punctuation::Off, 0);
        for (const std::string& t : Split(state_.CurrentLine)) {
            ++seen[t];
            ++total;
        }
    }
    ASSERT_EQ(seen.size(), words.size());
    for (const std::string& w : words) {
        // Each word costs 3 columns, so a line holds 26 and the loop gathers 104000 words. Five
        // equally likely records should each come close to 0.2 of them.
        EXPECT_NEAR(static_cast<double>(seen[w]) / total, 0.2, 0.01) << w;
    }
}

TEST(DrawRecordNumber, SmallCountsTakeOneDrawOfTheGenerator) {
    Random random(4), twin(4);
    // The generators are shared by the whole loop, so an extra draw for one count would also upset
    // the counts after it. The last value is the largest that fits in 32 bits.
    for (std::uint32_t count : {0u, 1u, 31u, 10'000'000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(DrawRecordNumber(random, count), twin(count)) << count;
    }
}

// Cut to 32 bits, these counts would become 10 and 0, and no result could reach the upper half.
// Expecting about half of the draws there shows that the full 64-bit count is used.
TEST(DrawRecordNumber, HugeCountsReachPastFourBillion) {
    for (std::uint64_t count : {(std::uint64_t{1} << 32) + 10, std::uint64_t{1} << 40}) {
        Random random(6);
        int high = 0;
        const int n = 20000;
        for (int i = 0; i < n; ++i) {
            const std::uint64_t r = DrawRecordNumber(random, count);
            ASSERT_LT(r, count);
            high += r >= count / 2;
        }
        EXPECT_NEAR(static_cast<double>(high) / n, 0.5, 0.02) << count;
    }
}

// --- Failures -------------------------------------------------------------------------------

struct FailRow {
    std::string name;
    std::string bytes;  // the file's content when it is opened
    bool open;
    bool empty_after_open;
    const char* reason_utf8;
    friend void PrintTo(const FailRow& row, std::ostream* os) { *os << row.name; }
};

class FailedLines : public WordLineTest, public testing::WithParamInterface<FailRow> {};

// An error must empty the line but leave the cursor, the exercise code and the sentence flag as
// they were, so the state is filled with recognisable values first.
TEST_P(FailedLines, ThrowAndLeaveAnEmptyLine) {
    const FailRow& row = GetParam();
    if (row.open) {
        Open(row.bytes);
    }
    if (row.empty_after_open) {
        // Shrinks the file behind the open reader. Two records were there at opening, so the error
        // appears only if the later drop to zero is noticed.
        fs::resize_file(path_, 0);
    }
    state_.CurrentLine = "typed_ so far";
    state_.CursorPos = 7;
    state_.ExerciseCode = kCodeABCbig;
    state_.SentenceStart = true;
    Random random(1);
    try {
        MakeWordLine(state_, random, Punctuation::On, 30);
        FAIL() << "no error; line \"" << state_.CurrentLine << "\"";
    } catch (const IoError& e) {
        EXPECT_EQ(e.Reason(), cp1251::FromUtf8(row.reason_utf8)) << e.what();
    }
    EXPECT_EQ(state_.CurrentLine, "");
    EXPECT_EQ(state_.CursorPos, 7);
    EXPECT_EQ(state_.ExerciseCode, kCodeABCbig);
    EXPECT_TRUE(state_.SentenceStart);
}

// Thirty bytes are one short of a record, so that file counts as empty even though it has content,
// and it gives the same reason as a file of zero bytes.
INSTANTIATE_TEST_SUITE_P(Situations, FailedLines,
                         testing::Values(FailRow{"NothingOpen", "", false, false, "Файл не открыт"},
                                         FailRow{"EmptyFile", "", true, false,
                                                 "Чтение за концом файла"},
                                         FailRow{"NoWholeRecord", std::string(30, '\x02'), true,
                                                 false, "Чтение за концом файла"},
                                         FailRow{"EmptiedAfterOpening", Records({"abc", "def"}),
                                                 true, true, "Чтение за концом файла"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
