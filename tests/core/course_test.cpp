/*
 * Follows the typing course from the order of its letters to the saved state. CourseState says how
 * many steps are open; OpenChars turns that into the usable characters, from which MakeCourseLine
 * builds a line. Each finished line goes to RecordCourseLine, which opens the next step after
 * three good lines in a row. The remaining tests cover the status text, the state written as text
 * and read back, and the steps grouped by day. Helpers build states and word lists that the tests
 * share.
 */
#include "core/course.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "core/keyboardmap.h"
#include "core/wordtext.h"
#include "test_support.h"

namespace {

using testsupport::Split;
using testsupport::W;
using enum Language;

KeyboardLayout LayoutOf(Language language) {
    return language == Russian ? KeyboardLayout::Russian : KeyboardLayout::English;
}

std::uint8_t EvdevOf(Language language, char letter) {
    const auto chord = ChordFor(LayoutOf(language), static_cast<std::uint8_t>(letter));
    // Evdev codes name key positions, not letters, so one set of numbers serves both layouts. A
    // letter without a chord gives 0, which is in none of the sets tested below.
    return chord ? BoardKeys()[chord->key].evdev : 0;
}

// ---- The order of the letters ----

class LetterOrder : public testing::TestWithParam<Language> {};

TEST_P(LetterOrder, CoversTheAlphabetOnceAndStartsAtTheHomeKeys) {
    const Language language = GetParam();
    const std::string& order = CourseLetters(language);
    // A copy, because ё is added for Russian: RusABCsmall does not hold it, but the course teaches
    // it.
    CharClass alphabet = language == Russian ? RusABCsmall : EngABCsmall;
    if (language == Russian) {
        alphabet.Add(static_cast<std::uint8_t>(W("ё").at(0)));
    }
    std::set<std::uint8_t> seen;
    for (char c : order) {
        EXPECT_TRUE(alphabet.Contains(static_cast<std::uint8_t>(c))) << int(c);
        EXPECT_TRUE(seen.insert(static_cast<std::uint8_t>(c)).second) << int(c) << " twice";
    }
    // Every letter is in the alphabet and none came twice, so equal sizes prove that none is
    // missing.
    EXPECT_EQ(seen.size(), alphabet.Count());

    // The first four: the home keys of both index and middle fingers.
    const std::set<std::uint8_t> first_four = {32, 33, 36, 37};
    for (int i = 0; i < kCourseFirstOpen; ++i) {
        EXPECT_TRUE(first_four.contains(EvdevOf(language, order[i]))) << i;
    }
    // Then the other letters on which the fingers rest, before any other.
    const std::set<std::uint8_t> resting = {30, 31, 32, 33, 36, 37, 38, 39};
    // Counted rather than fixed, because the key with code 39 carries a letter in the Russian
    // layout but a semicolon in the English one: 8 resting letters against 7.
    std::size_t resting_letters = 0;
    for (char c : order) {
        resting_letters += resting.contains(EvdevOf(language, c));
    }
    for (std::size_t i = 0; i < resting_letters; ++i) {
        EXPECT_TRUE(resting.contains(EvdevOf(language, order[i]))) << i;
    }

    // After the letters: the capitals, then the full stop and comma, and nothing more.
    const int letters = static_cast<int>(order.size());
    // Steps are numbered from 0, so the last letter is at letters - 1. Russian has 33 + 2 = 35
    // steps and English 26 + 2 = 28.
    EXPECT_EQ(CourseStepCount(language), letters + 2);
    EXPECT_EQ(CourseStepAt(language, letters - 1).kind, CourseStepKind::Letter);
    EXPECT_EQ(CourseStepAt(language, letters).kind, CourseStepKind::Capitals);
    EXPECT_EQ(CourseStepAt(language, letters + 1).kind, CourseStepKind::Punctuation);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, LetterOrder, testing::Values(Russian, English),
                         [](const auto& info) {
                             return info.param == Russian ? "Russian" : "English";
                         });

// ---- The lines ----

CourseState StateWith(int open) {
    CourseState state = NewCourse(20260101);
    state.open = open;
    // One opening day for each open step: a state whose list has another length would not be a
    // valid course. The target and the recent lines stay as NewCourse sets them, and the tests
    // below rely on that target being 100.
    state.opened.assign(static_cast<std::size_t>(open), 20260101);
    return state;
}

// Every word of `alphabet` made of the open letters, many of them with the newest.
std::vector<std::string> WordsOf(const std::string& letters, std::size_t count) {
    std::vector<std::string> words;
    for (std::size_t i = 0; words.size() < count; ++i) {
        std::string word;
        // Word i has 3 + i % 4 letters, so 3 to 6, picked by stepping k to k * 7 + 3. With four
        // letters, word 1 takes k = 1, 10, 73, 514, which are the letters at 1, 2, 1, 2. The words
        // are the same on every run and may repeat. The letters must not be empty unless count is
        // 0.
        for (std::size_t k = i; word.size() < 3 + i % 4; k = k * 7 + 3) {
            word += letters[k % letters.size()];
        }
        words.push_back(word);
    }
    return words;
}

// What the keyboard leaves open at a stage: the capitals and the marks only once their steps are.
TEST(CourseTypeable, OpensCapitalsAndMarksWithTheirSteps) {
    const int letters = static_cast<int>(CourseLetters(Russian).size());
    // The space is open in all four rows because lines need it between words. Digits and other
    // marks stay locked even with the whole course open.
    const struct {
        int open;
        const char* open_chars;
        const char* locked_chars;
    } rows[] = {
        {kCourseFirstOpen, "аовл ", "АйЙ.,5"},
        {letters, "айё ", "АЙ.,"},
        {letters + 1, "АЙЁай ", ".,5"},
        {letters + 2, "АЙ., ", "5-!"},
    };
    for (const auto& row : rows) {
        const CharClass typeable = CourseTypeable(OpenChars(Russian, StateWith(row.open)));
        for (char c : W(row.open_chars)) {
            EXPECT_TRUE(typeable.Contains(static_cast<std::uint8_t>(c))) << row.open;
        }
        for (char c : W(row.locked_chars)) {
            EXPECT_FALSE(typeable.Contains(static_cast<std::uint8_t>(c))) << row.open;
        }
    }
}

struct LineRow {
    const char* name;
    Language language;
    int open;
    std::size_t words;  // words of the open letters given to the line maker
};

class CourseLines : public testing::TestWithParam<LineRow> {};

// Only open letters (capitals of them once open, marks once open), single spaces, within the
// width; groups of two to five letters while words are too few.
TEST_P(CourseLines, HoldOnlyWhatIsOpen) {
    const LineRow& row = GetParam();
    const CourseState state = StateWith(row.open);
    const CourseChars chars = OpenChars(row.language, state);
    // Open counts steps, not letters: 34 and 35 in the Russian rows go past the 33 letters, so the
    // length is capped there.
    const std::string open_letters =
        CourseLetters(row.language)
            .substr(0, std::min<std::size_t>(row.open, CourseLetters(row.language).size()));
    const auto words = WordsOf(open_letters, row.words);
    // The keys the keyboard leaves open are all a line needs.
    const CharClass typeable = CourseTypeable(chars);
    Random random(7);
    for (int n = 0; n < 200; ++n) {
        // Widths run from 40 to 79, so that lines end at many different places within a word or
        // group.
        const int width = 40 + n % 40;
        const std::string line = MakeCourseLine(chars, words, nullptr, width, random);
        ASSERT_FALSE(line.empty());
        for (char c : line) {
            EXPECT_TRUE(typeable.Contains(static_cast<std::uint8_t>(c))) << line;
        }
        EXPECT_LE(line.size(), static_cast<std::size_t>(width));
        EXPECT_NE(line.front(), ' ');
        EXPECT_NE(line.back(), ' ');
        EXPECT_EQ(line.find("  "), std::string::npos) << line;
        // Each part is a copy that is undone step by step, first the mark and then the capital,
        // until the bare word or group is left to compare.
        for (std::string part : Split(line)) {
            if (chars.punctuation && (part.back() == '.' || part.back() == ',')) {
                part.pop_back();
            }
            // A capital only at a part's start, of an open letter.
            if (chars.capitals) {
                // Only the first character is turned back, and only if it is the capital of an
                // open letter. Any other capital stays in the part and has to fail the checks
                // below.
                for (char letter : open_letters) {
                    if (part[0] == CharToUpper(letter)) {
                        part[0] = letter;
                    }
                }
            }
            EXPECT_TRUE(CourseWordFits(part, chars)) << line;
            // Below kCourseMinWords the words given are not used at all, and random groups take
            // their place. The row with kCourseMinWords - 1 words tests that edge.
            if (row.words < kCourseMinWords) {
                EXPECT_GE(part.size(), 2u) << line;
                EXPECT_LE(part.size(), 5u) << line;
            } else {
                EXPECT_NE(std::ranges::find(words, part), words.end()) << line;
            }
        }
    }
}

// In Russian, 34 open steps add the capitals to the 33 letters and 35 add the marks; in English,
// 28 is the whole course.
INSTANTIATE_TEST_SUITE_P(
    Stages, CourseLines,
    testing::Values(LineRow{"RusFirstStageGroups", Russian, kCourseFirstOpen, 0},
                    LineRow{"RusTooFewWords", Russian, 10, kCourseMinWords - 1},
                    LineRow{"RusWords", Russian, 10, 200},
                    LineRow{"RusCapitalsGroups", Russian, 34, 0},
                    LineRow{"RusCapitalsWords", Russian, 34, 500},
                    LineRow{"RusPunctuationWords", Russian, 35, 500},
                    LineRow{"EngFirstStageGroups", English, kCourseFirstOpen, 0},
                    LineRow{"EngWords", English, 12, 100},
                    LineRow{"EngPunctuationGroups", English, 28, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CourseLines, TheNewestLetterHasAtLeastAThirdInWordsAndGroups) {
    const CourseState state = StateWith(12);
    const CourseChars chars = OpenChars(Russian, state);
    const char newest = static_cast<char>(chars.newest.letter);
    const std::string open = CourseLetters(Russian).substr(0, 12);
    // Words of which only one in ten holds the newest letter.
    std::vector<std::string> words;
    // Built from the first eleven letters only, so none of these words can hold the twelfth, which
    // is the newest.
    for (const std::string& word : WordsOf(open.substr(0, 11), 270)) {
        words.push_back(word);
    }
    // Only words with the newest letter are added here, so it stays rare in the list and a plain
    // random choice would fall far short of a third.
    for (const std::string& word : WordsOf(open, 100)) {
        if (word.find(newest) != std::string::npos && words.size() < 300) {
            words.push_back(word);
        }
    }
    Random random(42);
    std::size_t with_newest = 0;
    std::size_t total_words = 0;
    std::size_t newest_letters = 0;
    std::size_t letters = 0;
    for (int n = 0; n < 2000; ++n) {
        // With words the share is counted in whole words, but for the groups, made by passing no
        // words, it is counted in letters. At step 12 there are no capitals or marks that could
        // hide the newest letter.
        for (const std::string& word : Split(MakeCourseLine(chars, words, nullptr, 60, random))) {
            ++total_words;
            with_newest += word.find(newest) != std::string::npos;
        }
        for (const std::string& group : Split(MakeCourseLine(chars, {}, nullptr, 60, random))) {
            letters += group.size();
            newest_letters += static_cast<std::size_t>(std::ranges::count(group, newest));
        }
    }
    // The same as a share of at least one third, but in whole numbers, so nothing is rounded.
    EXPECT_GE(3 * with_newest, total_words);
    EXPECT_GE(3 * newest_letters, letters);
}

TEST(CourseLines, MissedLettersComeUpMoreOften) {
    const CourseState state = StateWith(8);
    const CourseChars chars = OpenChars(English, state);
    const std::string open = CourseLetters(English).substr(0, 8);
    // Indexed by character code, which is why each letter is cast to std::uint8_t first: a signed
    // char could give a negative index.
    std::array<std::uint32_t, 256> misses{};
    for (char c : open) {
        misses[static_cast<std::uint8_t>(c)] = 50;  // the hard letters' floor
    }
    // Neither of the two is the newest letter, open[7], whose extra share would spoil the
    // comparison.
    const char missed = open[1];
    const char plain = open[2];
    misses[static_cast<std::uint8_t>(missed)] = 1000;
    Random random(3);
    std::map<char, int> counts;
    for (int n = 0; n < 2000; ++n) {
        for (char c : MakeCourseLine(chars, {}, &misses, 60, random)) {
            ++counts[c];
        }
    }
    // The missed letter has 20 times the misses of the plain one, 1000 against 50, but the test
    // asks only for more than double, as the exact weighting is not its concern.
    EXPECT_GT(counts[missed], 2 * counts[plain]);
}

TEST(CourseLines, WordsOfTheBaseThatFitAreTakenOnce) {
    // Declared before the file object and so destroyed after it, which keeps the directory in
    // place while the file is in use.
    testsupport::TempDir dir;
    const CourseChars chars = OpenChars(English, StateWith(kCourseFirstOpen));  // f j d k
    // Left out are kid, whose i is not open, the empty record, the second fjd, and Fjd, because
    // capitals are not open yet. The rest keep the order of the file.
    const std::string path =
        dir.Write("base.dat", testsupport::Records({"fjd", "kid", "dfk", "", "fjd", "jfk", "Fjd"}));
    WordListFile file;
    file.OpenForReading(path);
    EXPECT_EQ(CourseWords(file, chars), (std::vector<std::string>{"fjd", "dfk", "jfk"}));
}

// ---- The pass mark ----

struct PassRow {
    const char* name;
    std::vector<CourseLine> lines;
    // Is 3 after a step has opened, because the count then starts again for the following step.
    int needed_after;  // lines the next step still needs after them
    bool opened;       // the last line opened a step
};

// At the target of 100 a minute: 101 characters in 60 s is exactly 100.
constexpr CourseLine kGood{101, 0, 60000};
// One millisecond over the time of kGood, which puts the speed just under 100.
constexpr CourseLine kSlow{101, 0, 60001};
// Sits on both limits at once: 99 * 60000 / 59400 is exactly 100 a minute, and 3 errors in 100
// characters are exactly 3%. Both limits are inclusive.
constexpr CourseLine kThreePercent{100, 3, 59400};
// Fast enough at 198 a minute, so only the errors can make it fail.
constexpr CourseLine kOverThreePercent{100, 4, 30000};

class PassMark : public testing::TestWithParam<PassRow> {};

TEST_P(PassMark, OpensAfterThreeGoodLinesInARow) {
    const PassRow& row = GetParam();
    CourseState state = StateWith(10);
    bool opened = false;
    for (const CourseLine& line : row.lines) {
        // Keeps the answer for the last line only, so a step opened earlier in the row would not
        // be reported here.
        opened = RecordCourseLine(state, Russian, line, 20260202);
    }
    EXPECT_EQ(opened, row.opened);
    // The course moves on by one step at a time, and the day given with the line becomes that
    // step's opening day.
    EXPECT_EQ(state.open, row.opened ? 11 : 10);
    EXPECT_EQ(LinesStillNeeded(state, Russian), row.needed_after);
    if (row.opened) {
        EXPECT_EQ(state.opened.back(), 20260202);
        EXPECT_EQ(state.opened.size(), 11u);
    }
}

// One bad line clears the run: after good, bad, good two lines are still needed, not one. A line
// of a single character has speed 0 and counts as bad, which leaves 1 to go after the two good
// lines that follow it.
INSTANTIATE_TEST_SUITE_P(
    LineResults, PassMark,
    testing::Values(PassRow{"None", {}, 3, false}, PassRow{"OneGood", {kGood}, 2, false},
                    PassRow{"TwoGood", {kGood, kGood}, 1, false},
                    PassRow{"ThreeGood", {kGood, kGood, kGood}, 3, true},
                    PassRow{"ExactlyThreePercent", {kThreePercent, kGood, kThreePercent}, 3, true},
                    PassRow{"SlowLast", {kGood, kGood, kSlow}, 3, false},
                    PassRow{"SlowFirstOfFour", {kSlow, kGood, kGood, kGood}, 3, true},
                    PassRow{"TooManyErrorsBetween", {kGood, kOverThreePercent, kGood}, 2, false},
                    PassRow{"OneCharacterHasNoSpeed", {{1, 0, 1}, kGood, kGood}, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PassMark, TheTargetCountsAndTheEndOpensNothing) {
    CourseState state = StateWith(10);
    state.target = 200;
    // 100 a minute is half of this target, so the line does not count and all three are still
    // needed.
    EXPECT_FALSE(RecordCourseLine(state, Russian, kGood, 1));
    EXPECT_EQ(LinesStillNeeded(state, Russian), 3);
    // The new state also brings back the target of 100, so the lines do pass and only the end of
    // the course keeps a step from opening.
    state = StateWith(CourseStepCount(English));
    EXPECT_EQ(LinesStillNeeded(state, English), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(RecordCourseLine(state, English, kGood, 1));
    }
    EXPECT_EQ(state.open, CourseStepCount(English));
}

TEST(LineSpeed, KeysAfterTheFirstOverTheTime) {
    // The first key only starts the clock: (61 - 1) * 60000 / 30000 = 120.
    EXPECT_DOUBLE_EQ(LineSpeed({61, 0, 30000}), 120.0);
    EXPECT_DOUBLE_EQ(LineSpeed({1, 0, 1000}), 0.0);
    // A time of 0 gives speed 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(LineSpeed({10, 0, 0}), 0.0);
}

// ---- The status ----

struct StatusRow {
    const char* name;
    Language language;
    int open;
    std::size_t good_lines;
    bool just_opened;
    const char* text;  // UTF-8
};

class Status : public testing::TestWithParam<StatusRow> {};

TEST_P(Status, SaysWhatIsOpenAndWhatTheNextNeeds) {
    const StatusRow& row = GetParam();
    CourseState state = StateWith(row.open);
    // Puts the good lines in directly, without RecordCourseLine, so that no step opens on the way.
    state.recent.assign(row.good_lines, kGood);
    EXPECT_EQ(CourseStatus(row.language, state, row.just_opened), W(row.text));
}

// The rows pick numbers that need different Russian endings: 4, 10 and 21 letters, and 3, 2 and 1
// lines. The text is Russian for the English course as well. Once all steps are open, the pass
// mark gives way to a note that the course is finished.
INSTANTIATE_TEST_SUITE_P(
    Stages, Status,
    testing::Values(
        StatusRow{"First", Russian, 4, 0, false,
                  "Курс: открыты 4 буквы из 33 · новая буква: л · ещё 3 строки не медленнее 100 "
                  "зн./мин, ошибок не больше 3%"},
        StatusRow{"Ten", Russian, 10, 1, false,
                  "Курс: открыто 10 букв из 33 · новая буква: р · ещё 2 строки не медленнее 100 "
                  "зн./мин, ошибок не больше 3%"},
        StatusRow{"TwentyOneJustOpened", Russian, 21, 0, true,
                  "Курс: открыта 21 буква из 33 · открыта новая буква: ш · ещё 3 строки не "
                  "медленнее 100 зн./мин, ошибок не больше 3%"},
        StatusRow{"OneLineLeft", English, 7, 2, false,
                  "Курс: открыто 7 букв из 26 · новая буква: a · ещё 1 строка не медленнее 100 "
                  "зн./мин, ошибок не больше 3%"},
        StatusRow{"Capitals", English, 27, 0, true,
                  "Курс: открыты все буквы, заглавные · открыты заглавные буквы · ещё 3 строки "
                  "не медленнее 100 зн./мин, ошибок не больше 3%"},
        StatusRow{"Done", Russian, 35, 0, false,
                  "Курс: открыты все буквы, заглавные, точка и запятая · новое: точка и запятая "
                  "· курс пройден"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The state as text ----

TEST(CourseStateText, ReadsBackWhatIsWritten) {
    CourseState state = StateWith(12);
    state.target = 140;
    // The last day, the target and the recent lines all differ from a new course, so a field lost
    // on the way would show up.
    state.opened.back() = 20261217;
    state.recent = {kGood, {50, 2, 41000}};
    const std::string text = EncodeCourseState(state);
    EXPECT_EQ(DecodeCourseState(text, Russian), state);
    // A new course has no recent lines, so this covers the empty list at the end of the text.
    const CourseState fresh = NewCourse(20260505);
    EXPECT_EQ(DecodeCourseState(EncodeCourseState(fresh), English), fresh);
}

// Each text must be refused as a whole with std::nullopt; no part of it may be taken over.
class BadStateText : public testing::TestWithParam<const char*> {};

TEST_P(BadStateText, ReadsAsNothing) {
    EXPECT_EQ(DecodeCourseState(GetParam(), English), std::nullopt);
}

// The parts are the open steps, the target, one day per open step and the recent lines as
// characters/errors/milliseconds. Among the faults are fewer steps than a course starts with, a
// target of 5, three days for four steps, a month 13, a line with two numbers, four recent lines
// where three already open a step, a stray character at the end and no part for the lines.
INSTANTIATE_TEST_SUITE_P(
    Texts, BadStateText,
    testing::Values("", "garbage", "o3;t100;d20260101,20260101,20260101;r",
                    // 28 steps: more than the English course has
                    "o28;t100;d20260101;r", "o4;t5;d20260101,20260101,20260101,20260101;r",
                    "o4;t100;d20260101,20260101,20260101;r",
                    "o4;t100;d20260101,20260101,20260101,20261301;r",
                    "o4;t100;d20260101,20260101,20260101,20260101;r1/0",
                    "o4;t100;d20260101,20260101,20260101,20260101;r1/0/1,1/0/1,1/0/1,1/0/1",
                    "o4;t100;d20260101,20260101,20260101,20260101;r1/0/1x",
                    "o4;t100;d20260101,20260101,20260101,20260101"));

TEST(OpenedByDay, GroupsTheStepsByTheDayTheyOpened) {
    CourseState state = StateWith(CourseStepCount(English));
    std::fill(state.opened.begin(), state.opened.end(), 20260301);
    // The days stand in step order, so positions 0 to 3 are the first four letters and position 4
    // is the fifth.
    state.opened[0] = state.opened[1] = state.opened[2] = state.opened[3] = 20260105;
    state.opened[4] = 20260110;
    const auto days = OpenedByDay(English, state);
    // Must hold before the entries are read by index below.
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0], std::pair(20260105, std::string("f j d k")));
    EXPECT_EQ(days[1], std::pair(20260110, std::string("s")));
    EXPECT_EQ(days[2].first, 20260301);
    // All 23 remaining steps share one day: 21 letters, then the capitals and the marks under
    // their Russian names, joined by single spaces in course order.
    EXPECT_EQ(days[2].second,
              "l a e i r u g h t n o c m w y p v b x q z" + W(" заглавные точка и запятая"));
}

}  // namespace
