// A user's own text as practice lines: the plain-text table, wrapping, the kept place and the
// file as it changes.

#include "core/owntext.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/cp1251.h"
#include "core/inifile.h"
#include "core/owntextplace.h"
#include "core/plaintext.h"
#include "core/textsource.h"
#include "tests/core/test_support.h"

namespace {

using testsupport::Describe;
using testsupport::TempDir;
using testsupport::W;

constexpr auto kRus = KeyboardLayout::Russian;
constexpr auto kEng = KeyboardLayout::English;

// Every line of a reader from where it stands to the end of the text.
std::vector<OwnTextLine> Rest(OwnTextReader& reader) {
    std::vector<OwnTextLine> lines;
    while (auto line = reader.Next()) {
        lines.push_back(*line);
    }
    return lines;
}

// The reader gives its lines in Windows-1251; they become UTF-8 here so that they compare with the
// literals of this source.
std::vector<std::string> Texts(const std::vector<OwnTextLine>& lines) {
    std::vector<std::string> texts;
    for (const auto& line : lines) {
        texts.push_back(cp1251::ToUtf8(line.text));
    }
    return texts;
}

// What the table and the rules around it give, in Russian and in English: the typeable text
// (UTF-8), or "DROP" for a character left out of its word, "FOREIGN" for a letter that takes
// its word with it, "SPACE" for a space.
std::string Shown(PlainChar plain) {
    // Only Text goes on to the conversion below. Its text can be longer than the one character it
    // came from: the ellipsis gives three full stops.
    switch (plain.kind) {
        case PlainKind::Space:
            return "SPACE";
        case PlainKind::Dropped:
            return "DROP";
        case PlainKind::Foreign:
            return "FOREIGN";
        case PlainKind::Text:
            break;
    }
    return cp1251::ToUtf8(plain.text);
}

// One character and what Shown must give for it under either layout.
struct PlainCase {
    char32_t from;
    const char* russian;
    const char* english;
};

TEST(PlainText, EveryRowAndTheRulesAroundIt) {
    const std::vector<PlainCase> table_rows = {
        {U'\t', "SPACE", "SPACE"},
        {U'\v', "SPACE", "SPACE"},
        {U'\f', "SPACE", "SPACE"},
        {U'\u00A0', "SPACE", "SPACE"},
        {U'«', "\"", "\""},
        {U'»', "\"", "\""},
        {U'\u2009', "SPACE", "SPACE"},
        {U'\u2010', "-", "-"},
        {U'\u2011', "-", "-"},
        {U'‒', "-", "-"},
        {U'–', "-", "-"},
        {U'—', "-", "-"},
        // The apostrophe has no key on the Russian keyboard.
        {U'‘', "DROP", "'"},
        {U'’', "DROP", "'"},
        {U'“', "\"", "\""},
        {U'”', "\"", "\""},
        {U'„', "\"", "\""},
        {U'…', "...", "..."},
        {U'\u202F', "SPACE", "SPACE"},
        {U'−', "-", "-"},
    };
    // Every row of the table has its case here, in the table's order.
    const auto table = PlainTextTable();
    // Fatal on a mismatch, because the loop below indexes both lists with one counter. A row added
    // to the table without a case here stops the test at this line.
    ASSERT_EQ(table.size(), table_rows.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].from, table_rows[i].from) << "row " << i;
    }
    // Characters outside the table, where the layout decides. A letter of the other alphabet is
    // FOREIGN and costs its whole word, while a sign without a key is only dropped from the word:
    // № in English, @ in Russian.
    const std::vector<PlainCase> around = {
        {U' ', "SPACE", "SPACE"},  {U'ё', "ё", "FOREIGN"},
        {U'Ё', "Ё", "FOREIGN"},    {U'ж', "ж", "FOREIGN"},
        {U'і', "DROP", "FOREIGN"},  // Cyrillic, but not on the Russian keyboard
        {U'q', "FOREIGN", "q"},    {U'Q', "FOREIGN", "Q"},
        {U'é', "FOREIGN", "DROP"},  // Latin, but not on the US keyboard
        {U'7', "7", "7"},          {U'.', ".", "."},
        {U',', ",", ","},          {U'"', "\"", "\""},
        {U'№', "№", "DROP"},       {U'@', "DROP", "@"},
        {U'[', "DROP", "["},       {U'\\', "\\", "\\"},
        {U'\x01', "DROP", "DROP"}, {U'\x1A', "DROP", "DROP"},
        {U'€', "DROP", "DROP"},    {U'中', "DROP", "DROP"},
        {0xFFFD, "DROP", "DROP"},
    };
    // The table's rows go through MakePlain too, because a row alone does not settle the result:
    // the curly apostrophe has one row, yet it is dropped in Russian and kept in English.
    for (const auto* cases : {&table_rows, &around}) {
        for (const PlainCase& c : *cases) {
            // The unary plus promotes the char32_t to an integer, so that the message shows the
            // code point in hex.
            EXPECT_EQ(Shown(MakePlain(c.from, kRus)), c.russian) << "U+" << std::hex << +c.from;
            EXPECT_EQ(Shown(MakePlain(c.from, kEng)), c.english) << "U+" << std::hex << +c.from;
        }
    }
}

TEST(PlainText, WhatComesOutIsTypeable) {
    for (auto layout : {kRus, kEng}) {
        // The range below 0x3000 takes in Latin, Cyrillic and every character of the table. One
        // whose text is empty has nothing to check and passes.
        for (char32_t cp = 0; cp < 0x3000; ++cp) {
            const PlainChar plain = MakePlain(cp, layout);
            for (char c : plain.text) {
                EXPECT_TRUE(TypeableChars(layout).Contains(static_cast<std::uint8_t>(c)))
                    << "U+" << std::hex << +cp;
            }
        }
    }
}

// The width is the longest line allowed, in characters. The expected lines are the complete result
// in UTF-8, an empty list when nothing typeable is left.
struct WrapCase {
    const char* name;
    const char* text;  // UTF-8
    std::size_t width;
    KeyboardLayout layout;
    std::vector<std::string> lines;
};

class OwnTextWrapping : public testing::TestWithParam<WrapCase> {};

TEST_P(OwnTextWrapping, GivesTheLines) {
    const WrapCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.Write("text.txt", c.text);
    // An IoError becomes a failure with its description, which says more than the bare exception
    // that the test framework would report.
    try {
        OwnTextReader reader(path, c.layout, c.width);
        EXPECT_EQ(Texts(Rest(reader)), c.lines);
    } catch (const IoError& e) {
        FAIL() << Describe(e);
    }
}

// At width 9 "one two" takes 7 and adding " three" would make 13, so a new line begins; "three
// four" would be 10 and is parted as well. A word longer than the line starts on a line of its own
// and is cut at the width: ten letters at width 4 give 4, 4 and 2. The ellipsis is not cut: "ab"
// and three full stops would need 5 of 4 places, so all three move on. In a Russian text one Latin
// letter removes everything up to the next space, as with "Wi-Fi-роутер".
INSTANTIATE_TEST_SUITE_P(
    Cases, OwnTextWrapping,
    testing::Values(
        WrapCase{
            "WordsFillALineGreedily", "one two three four", 9, kEng, {"one two", "three", "four"}},
        WrapCase{"AWordAsLongAsTheLineFits", "abcd ef", 4, kEng, {"abcd", "ef"}},
        WrapCase{"ALongerWordGoesInPieces",
                 "ab abcdefghij cd",
                 4,
                 kEng,
                 {"ab", "abcd", "efgh", "ij", "cd"}},
        WrapCase{"AnEllipsisStaysWhole", "ab…", 4, kEng, {"ab", "..."}},
        WrapCase{"ALineBreakIsASpace", "one\ntwo\nthree", 40, kEng, {"one two three"}},
        WrapCase{"ABlankLineEndsAParagraph", "one\ntwo\n\nthree", 40, kEng, {"one two", "three"}},
        WrapCase{"SpacesAloneMakeABlankLine", "one\n \t\u00A0\ntwo", 40, kEng, {"one", "two"}},
        WrapCase{
            "ManyBlankLinesEndOneParagraph", "\n\none\n\n\n\ntwo\n\n", 40, kEng, {"one", "two"}},
        WrapCase{"CarriageReturnsAreNoText",
                 "one\r\ntwo\r\n\r\nthree\r\n",
                 40,
                 kEng,
                 {"one two", "three"}},
        WrapCase{"RunsOfSpacesBecomeOne", "  one   two\t\tthree  ", 40, kEng, {"one two three"}},
        WrapCase{"TypographyMadePlain",
                 "«Да», — сказал он… «Нет»",
                 60,
                 kRus,
                 {"\"Да\", - сказал он... \"Нет\""}},
        WrapCase{"LatinWordsLeaveARussianText",
                 "мир hello мир Wi-Fi-роутер ёлка",
                 60,
                 kRus,
                 {"мир мир ёлка"}},
        WrapCase{
            "CyrillicWordsLeaveAnEnglishText", "hello мир world ёж", 60, kEng, {"hello world"}},
        WrapCase{"AWordLeftEmptyDisappears", "a © b €€ c", 60, kEng, {"a b c"}},
        WrapCase{"UntypeableCharactersLeaveTheirWord",
                 "д’Артаньян и @ друзья",
                 60,
                 kRus,
                 {"дАртаньян и друзья"}},
        WrapCase{"AnApostropheStaysInEnglish", "it’s mine", 60, kEng, {"it's mine"}},
        WrapCase{"NothingTypeable", "hello world\n\nfoo", 60, kRus, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads `bytes` whole and then again from the begin of every line: the rest is the same.
void ExpectEveryLineFoundAgain(const std::string& bytes, KeyboardLayout layout, std::size_t width,
                               std::size_t buffer) {
    TempDir dir;
    const std::string path = dir.Write("text.txt", bytes);
    OwnTextReader whole(path, layout, width, buffer);
    const std::vector<OwnTextLine> lines = Rest(whole);
    // Without this an empty result would skip the loop and prove nothing.
    ASSERT_FALSE(lines.empty());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        OwnTextReader again(path, layout, width, buffer);
        // The begin of a line is a byte offset into the file, and a fresh reader has to start
        // there knowing nothing of the text before it.
        again.Seek(lines[i].begin);
        const std::vector<OwnTextLine> rest = Rest(again);
        // The tail of the first reading from line i on is what the second one must give; for i = 0
        // that is the whole text.
        EXPECT_EQ(rest, std::vector<OwnTextLine>(lines.begin() + static_cast<long>(i), lines.end()))
            << "from line " << i << " at byte " << lines[i].begin;
    }
}

// The bytes go to the file as they are, already in the encoding under test, so they need not be
// valid UTF-8.
struct PlaceCase {
    const char* name;
    std::string bytes;
    KeyboardLayout layout;
    std::size_t width;
};

class OwnTextKeptPlace : public testing::TestWithParam<PlaceCase> {};

TEST_P(OwnTextKeptPlace, EveryLineIsFoundAgainFromItsBegin) {
    const PlaceCase& c = GetParam();
    // Buffers of 4 and 7 bytes make words and characters straddle two reads: a Cyrillic letter
    // takes two bytes in UTF-8, a dash or an ellipsis three. The 64 KiB buffer holds each sample
    // whole, so a failure at the small sizes alone points to the refilling.
    for (std::size_t buffer : {4, 7, 64 * 1024}) {
        SCOPED_TRACE("buffer " + std::to_string(buffer));
        ExpectEveryLineFoundAgain(c.bytes, c.layout, c.width, buffer);
    }
}

// Mixes what sets byte offsets apart from characters shown: single breaks, one and two blank
// lines, a CRLF ending, a dash, quotes and an ellipsis that are made plain, and Latin words that
// vanish from a Russian text.
const std::string kProse =
    "Мороз и солнце; день чудесный!\nЕщё ты дремлешь, друг прелестный —\n"
    "Пора, красавица, проснись:\n\nОткрой сомкнуты негой взоры\r\n"
    "Навстречу северной Авроры, Zvezdoyu severa явись!\n\n\n"
    "Вечор, ты помнишь, вьюга злилась… «На мутном небе мгла носилась»\n";

// The begin of a line can lie inside a word: the 35 characters after "a" make seven pieces at
// width 5, and a reader started at any of them has to cut the rest at the same places. An ellipsis
// among the pieces shifts the cuts, being three bytes in the file and three characters in the
// line. The mark at the start takes part in the offsets.
INSTANTIATE_TEST_SUITE_P(
    Texts, OwnTextKeptPlace,
    testing::Values(PlaceCase{"Utf8Prose", kProse, kRus, 17},
                    PlaceCase{"Utf8ProseWithAMark", "\xEF\xBB\xBF" + kProse, kRus, 23},
                    PlaceCase{"Cp1251Prose", W(kProse.c_str()), kRus, 17},
                    PlaceCase{"LongWordsInPieces",
                              "a bcdefghijklmnopqrstuvwxyz0123456789 end\n\nxyzzy-xyzzy-xyzzy",
                              kEng, 5},
                    PlaceCase{"PiecesAroundAnEllipsis", "abcd…efgh……ijkl", kEng, 5},
                    PlaceCase{"ForeignWordsBetween", "one два three четыре five шесть", kEng, 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OwnText, EndsAndBeginsAgain) {
    TempDir dir;
    // "three" begins at byte 9, after the seven bytes of "one two" and two line feeds; that is the
    // offset sought below.
    const std::string path = dir.Write("text.txt", "one two\n\nthree");
    OwnTextReader reader(path, kEng, 60);
    EXPECT_EQ(Texts(Rest(reader)), (std::vector<std::string>{"one two", "three"}));
    // The end is lasting: asking again gives no line and no error, until a Seek sets the reader
    // back into the text.
    EXPECT_EQ(reader.Next(), std::nullopt);
    EXPECT_EQ(reader.Next(), std::nullopt);
    reader.Seek(0);
    ASSERT_TRUE(reader.Next());
    // From the begin of the last line, only that line is left.
    reader.Seek(9);
    EXPECT_EQ(Texts(Rest(reader)), std::vector<std::string>{"three"});
}

TEST(OwnText, TheSameTextInEitherEncodingGivesTheSameLines) {
    TempDir dir;
    const std::string utf8 = dir.Write("utf8.txt", kProse);
    const std::string cp = dir.Write("cp.txt", W(kProse.c_str()));
    OwnTextReader a(utf8, kRus, 30);
    OwnTextReader b(cp, kRus, 30);
    // Only the texts are compared, since the offsets must differ: a Cyrillic letter is two bytes
    // in one file and one in the other.
    EXPECT_EQ(Texts(Rest(a)), Texts(Rest(b)));
    EXPECT_EQ(a.Encoding(), TextEncoding::Utf8);
    EXPECT_EQ(b.Encoding(), TextEncoding::Cp1251);
}

// An expected encoding without a value means that the text was ASCII throughout, so that nothing
// decided between the two.
struct DetectCase {
    const char* name;
    std::string bytes;
    std::size_t buffer;
    std::optional<TextEncoding> expected;
    const char* last_line;  // UTF-8; "" for a text with no line
};

class OwnTextDetection : public testing::TestWithParam<DetectCase> {};

// ASCII says nothing of the encoding: the first bytes that are not ASCII decide, however far
// into the text they are, and a stray byte does not outvote the UTF-8 around it.
TEST_P(OwnTextDetection, DecidesOnTheFirstBytesThatAreNotAscii) {
    const DetectCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.Write("text.txt", c.bytes);
    OwnTextReader reader(path, kRus, 60, c.buffer);
    const auto lines = Rest(reader);
    EXPECT_EQ(reader.Encoding(), c.expected);
    // English words give no line under the Russian layout used here, hence the "" of the rows that
    // hold nothing else.
    EXPECT_EQ(lines.empty() ? "" : cp1251::ToUtf8(lines.back().text), c.last_line);
}

// The line feed added at the end makes a blank line, so what a case appends is a paragraph of its
// own. The preface itself gives no Russian line.
const std::string kLongAscii = [] {
    std::string text;
    while (text.size() < 78 * 1024) {
        text += "Plain ASCII words of an English preface.\n";
    }
    return text + "\n";
}();

// "привет " is 13 bytes, just the buffer of its row, so the Windows-1251 word after it comes too
// late to decide and is left out as broken UTF-8. A lone 0xD0 at the end never completes a
// sequence and is read as "Р". 0xC0 0xAF is an overlong form, which UTF-8 forbids; in Windows-1251
// it is "А" and a letter without a Russian key. "ПЁ" in Windows-1251, 0xCF 0xA8, happens to be a
// valid UTF-8 pair, but the other bytes around it are not.
INSTANTIATE_TEST_SUITE_P(
    Cases, OwnTextDetection,
    testing::Values(DetectCase{"PlainAscii", "hello", 64, std::nullopt, ""},
                    DetectCase{"ByteOrderMark", "\xEF\xBB\xBFhello", 64, TextEncoding::Utf8, ""},
                    DetectCase{"Utf8Cyrillic", "привет", 64, TextEncoding::Utf8, "привет"},
                    DetectCase{"Cp1251Cyrillic", W("привет"), 64, TextEncoding::Cp1251, "привет"},
                    DetectCase{"Utf8ThenCp1251AfterTheWindow", std::string("привет ") + W("мир"),
                               13, TextEncoding::Utf8, "привет"},
                    DetectCase{"SequenceCutByTheBuffer", "abcd \xD0\xBF", 5, TextEncoding::Utf8,
                               "п"},
                    DetectCase{"SequenceCutByTheEnd", "abcd \xD0", 64, TextEncoding::Cp1251, "Р"},
                    DetectCase{"Overlong", "\xC0\xAF", 64, TextEncoding::Cp1251, "А"},
                    DetectCase{"Cp1251ThatHoldsOneValidPair", W("пёс ПЁС"), 64,
                               TextEncoding::Cp1251, "пёс ПЁС"},
                    DetectCase{"Utf8AfterALongAsciiPreface", kLongAscii + "Привет, мир.",
                               kDetectionPrefix, TextEncoding::Utf8, "Привет, мир."},
                    DetectCase{"AStrayByteBeforeUtf8", "\xE0 Привет, мир. Как дела?",
                               kDetectionPrefix, TextEncoding::Utf8, "Привет, мир. Как дела?"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OwnText, AMarkIsSkippedAndBrokenBytesAreLeftOut) {
    TempDir dir;
    const std::string path = dir.Write("text.txt", "\xEF\xBB\xBFпри\xD0вет \xFF\xFEмир");
    OwnTextReader reader(path, kRus, 60);
    const auto lines = Rest(reader);
    ASSERT_EQ(lines.size(), 1U);
    // The stray 0xD0 inside the first word goes alone: it neither splits the word nor swallows the
    // letter after it.
    EXPECT_EQ(cp1251::ToUtf8(lines[0].text), "привет мир");
    // The mark gives no text but its three bytes count, so that the offset can be sought in the
    // file as it is.
    EXPECT_EQ(lines[0].begin, 3U);
}

// A long stretch with nothing the keyboard types ends the search for a line at the limit, and
// only then: the end of the text and a line found in time are no giving up.
TEST(OwnText, TheSearchForALineGivesUpAfterItsLimit) {
    TempDir dir;
    std::string foreign;
    // Ends at 10'013 bytes, 527 times 19, which is beyond the limit of 4'096 and within that of
    // 20'000.
    while (foreign.size() < 10'000) {
        foreign += "english words only ";
    }
    const std::string nothing = dir.Write("nothing.txt", foreign);
    const std::string late = dir.Write("late.txt", foreign + "\n\nпривет");
    struct Row {
        std::string path;
        std::uint64_t limit;
        bool gives_up;
        std::optional<std::string> first;
    };
    // A limit of 0 means none: the search then runs to the end of the text, and finding no line
    // there is not giving up. With 4'096 both files give up, though one has a Russian word further
    // on.
    for (const Row& row :
         {Row{nothing, 4'096, true, std::nullopt}, Row{nothing, 0, false, std::nullopt},
          Row{late, 4'096, true, std::nullopt}, Row{late, 20'000, false, "привет"},
          Row{late, 0, false, "привет"}}) {
        OwnTextReader reader(row.path, kRus, 60, 1'024);
        const auto line = reader.Next(row.limit);
        EXPECT_EQ(reader.GaveUp(), row.gives_up) << row.path << " " << row.limit;
        EXPECT_EQ(line ? std::optional(cp1251::ToUtf8(line->text)) : std::nullopt, row.first)
            << row.path << " " << row.limit;
    }
}

TEST(OwnText, ZeroBytesMarkABinaryFile) {
    TempDir dir;
    // The explicit length of 8 keeps the two zero bytes; built from the literal alone, the string
    // would stop at "ELF".
    EXPECT_TRUE(
        OwnTextReader(dir.Write("bin", std::string("ELF\0\0abc", 8)), kEng, 60).LooksBinary());
    EXPECT_FALSE(OwnTextReader(dir.Write("txt", "abc"), kEng, 60).LooksBinary());
}

TEST(OwnText, FoldersAndPipesAreRefused) {
    TempDir dir;
    const std::string fifo = dir.File("fifo");
    // Nobody writes to this pipe, so a plain blocking open for reading would wait for ever; the
    // refusal has to come without such a wait. The device in the list below is the other trap, as
    // it never ends.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {dir.Path().string(), fifo, std::string("/dev/zero")}) {
        EXPECT_THROW(OwnTextReader(path, kEng, 60), IoError) << path;
    }
    EXPECT_THROW(OwnTextReader(dir.File("missing"), kEng, 60), IoError);
}

TEST(OwnText, AFileChangingUnderTheReader) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 2000; ++i) {
        // Every seventh word ends a paragraph, which makes 286 paragraphs of the 2000 words.
        text += "word" + std::to_string(i) + (i % 7 == 6 ? "\n\n" : " ");
    }
    const std::string path = dir.Write("text.txt", text);
    // The buffer of 256 bytes is far smaller than the text of some 17'000, so later lines have to
    // come from the file after it has changed.
    OwnTextReader reader(path, kEng, 30, 256);
    const TextStamp before = reader.Stamp();
    EXPECT_EQ(before.size, text.size());
    ASSERT_TRUE(reader.Next());

    // Cut short while read: the text ends where the file now ends, with whole typeable lines.
    ASSERT_EQ(::truncate(path.c_str(), 1000), 0);
    std::size_t count = 0;
    while (auto line = reader.Next()) {
        EXPECT_LT(line->begin, 1000U);
        EXPECT_LE(line->text.size(), 30U);
        ++count;
    }
    // The whole text would give at least one line for each of its 286 paragraphs, so a count below
    // 100 shows that the reader stopped at the cut.
    EXPECT_LT(count, 100U);

    // Written anew with other bytes: read on from where it stood, still typeable.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(500, 'x')
                                                            << std::string(
                                                                   "\xD0\xBF\xFF\x00 bin\xC3\xA9"
                                                                   "ary ",
                                                                   13)
                                                            << std::string(5000, 'y');
    // Byte 400 lies among the 500 x's, so the reader goes on through the zero byte and the broken
    // sequence behind them.
    reader.Seek(400);
    // No particular lines are expected of the mixed bytes, only that the reading ends and that
    // each character can be typed.
    for (auto line = reader.Next(); line; line = reader.Next()) {
        for (char c : line->text) {
            EXPECT_TRUE(TypeableChars(kEng).Contains(static_cast<std::uint8_t>(c)));
        }
    }
    // The place kept before the change is not taken up again.
    const OwnTextReader now(path, kEng, 30);
    // The size alone tells the stamps apart, 5'513 bytes against more than 17'000, so the check
    // does not hang on how finely the file system keeps time.
    EXPECT_NE(now.Stamp(), before);
    EXPECT_EQ(ResumeOffset({path, 400, before}, now.Stamp()), 0U);
}

TEST(OwnTextPlace, ResumesOnlyInTheSameFile) {
    // An offset is taken up only if size and time both match and it lies below the size. With 1000
    // bytes, offset 1000 already counts as past the end, since no text is left there.
    const TextStamp stamp{1000, 123'456'789};
    struct Case {
        const char* name;
        OwnTextPlace kept;
        std::uint64_t expected;
    } cases[] = {
        {"same file", {"t", 700, stamp}, 700},
        {"beginning", {"t", 0, stamp}, 0},
        {"other size", {"t", 700, {999, stamp.mtime_ns}}, 0},
        {"other time", {"t", 700, {stamp.size, stamp.mtime_ns + 1}}, 0},
        {"past the end", {"t", 1000, stamp}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResumeOffset(c.kept, stamp), c.expected) << c.name;
    }
}

TEST(OwnTextPlace, KeptInASectionOfItsOwn) {
    TempDir dir;
    const std::string path =
        dir.Write("Kalvexo.ini", "[User]\r\nRus=0\r\nCodeProcess=12\r\n[OwnText]\r\nOther=1\r\n");
    IniFile file(path);
    OwnTextPlaces places;
    // Offset and size are above 4'294'967'295, so they would not survive 32 bits, and the time is
    // negative to show that its sign is kept.
    places[0] = OwnTextPlace{"/home/u/книга.txt", 5'000'000'000, {6'000'000'000, -5}};
    WriteOwnTextPlaces(file, places);
    EXPECT_EQ(ReadOwnTextPlaces(file), places);
    // The entries that were there stay in their order, and the new keys join the existing section.
    // The second place is empty and writes no keys.
    EXPECT_EQ(testsupport::ReadAll(path),
              "[User]\r\nRus=0\r\nCodeProcess=12\r\n[OwnText]\r\nOther=1\r\n"
              "RusFile=/home/u/книга.txt\r\nRusOffset=5000000000\r\nRusSize=6000000000\r\n"
              "RusTime=-5\r\n");
    // With both places set, neither may overwrite the other's keys in the shared section.
    places[1] = OwnTextPlace{"/t/e.txt", 1, {2, 3}};
    WriteOwnTextPlaces(file, places);
    EXPECT_EQ(ReadOwnTextPlaces(file), places);
}

// A text is forgotten only without its name; numbers that do not read start it from its
// beginning.
TEST(OwnTextPlace, AnUnreadablePlaceStartsItsTextAgain) {
    TempDir dir;
    // The name is kept while offset, size and time all fall back to their defaults.
    const OwnTextPlaces again{OwnTextPlace{"a", 0, {}}, std::nullopt};
    // One bad number spoils the whole place: with RusSize missing, the readable offset 1 and time
    // 3 are given up too. Digits followed by something else, as in "3z", do not read as a number,
    // and a negative offset is refused.
    const std::vector<std::pair<std::string, OwnTextPlaces>> cases = {
        {"RusFile=\r\nRusOffset=1\r\nRusSize=2\r\nRusTime=3\r\n", OwnTextPlaces{}},
        {"RusOffset=1\r\nRusSize=2\r\nRusTime=3\r\n", OwnTextPlaces{}},
        {"RusFile=a\r\nRusOffset=x\r\nRusSize=2\r\nRusTime=3\r\n", again},
        {"RusFile=a\r\nRusOffset=-1\r\nRusSize=2\r\nRusTime=3\r\n", again},
        {"RusFile=a\r\nRusOffset=1\r\nRusTime=3\r\n", again},
        {"RusFile=a\r\nRusOffset=1\r\nRusSize=2\r\nRusTime=3z\r\n", again},
        {"RusFile=a\r\nRusOffset=1\r\nRusSize=2\r\nRusTime=3\r\n",
         OwnTextPlaces{OwnTextPlace{"a", 1, {2, 3}}, std::nullopt}},
    };
    for (const auto& [section, expected] : cases) {
        const IniFile file(dir.Write("Kalvexo.ini", "[OwnText]\r\n" + section));
        EXPECT_EQ(ReadOwnTextPlaces(file), expected) << section;
    }
}

}  // namespace
