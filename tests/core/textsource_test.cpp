#include "core/textsource.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "core/ioerror.h"
#include "tests/core/test_support.h"

namespace {

using testsupport::W;

struct Read {
    TextEncoding encoding = TextEncoding::Cp1251;
    std::vector<std::string> lines;
    std::vector<std::uint64_t> lengths;
    std::uint64_t position = 0;
};

// The lines as read; with LongLines::Split, the pieces of a line each as a line of its own,
// with "+" after every piece that the next one carries on.
Read ReadAll(const std::string& path, std::size_t buffer_size,
             LongLines long_lines = LongLines::Cut) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path << ": " << std::strerror(errno);
    Read out;
    TextLineReader reader(fd, path, buffer_size, EncodingChoice::Detect, long_lines);
    out.encoding = reader.Encoding();
    while (!reader.AtEnd()) {
        const TextLine line = reader.ReadLine();
        EXPECT_LE(line.text.size(), kShortStrMax);
        out.lengths.push_back(line.length);
        out.lines.emplace_back(line.text);
        if (line.continues) {
            out.lines.back() += '+';
        }
    }
    out.position = reader.Position();
    ::close(fd);
    return out;
}

std::string U8(const char* utf8) {
    return utf8;
}

// --- Deciding the encoding ----------------------------------------------------------------

struct DetectRow {
    const char* name;
    std::string prefix;
    PrefixEnd end;
    TextEncoding expected;
    friend void PrintTo(const DetectRow& row, std::ostream* os) { *os << row.name; }
};

class Detection : public testing::TestWithParam<DetectRow> {};

TEST_P(Detection, DecidesOnThePrefix) {
    EXPECT_EQ(DetectEncoding(GetParam().prefix, GetParam().end), GetParam().expected);
}

constexpr auto kUtf8 = TextEncoding::Utf8;
constexpr auto kCp1251 = TextEncoding::Cp1251;
constexpr auto kWhole = PrefixEnd::EndOfFile;
constexpr auto kCut = PrefixEnd::Cut;

INSTANTIATE_TEST_SUITE_P(
    Prefixes, Detection,
    testing::Values(DetectRow{"ByteOrderMarkAlone", "\xEF\xBB\xBF", kWhole, kUtf8},
                    DetectRow{"ByteOrderMarkBeforeInvalidBytes", "\xEF\xBB\xBF\xE0\xE0", kWhole,
                              kUtf8},
                    DetectRow{"PlainAscii", "Hello, World!", kWhole, kCp1251},
                    DetectRow{"EmptyFile", "", kWhole, kCp1251},
                    DetectRow{"RussianInUtf8", U8("Ёлка и ещё"), kWhole, kUtf8},
                    DetectRow{"RussianIn1251", W("Ёлка и ещё"), kWhole, kCp1251},
                    DetectRow{"FourByteCharacter", U8("a\xF0\x9F\x98\x80"), kWhole, kUtf8},
                    DetectRow{"SequenceCutWhereTheFileGoesOn", U8("дом\xD0"), kCut, kUtf8},
                    DetectRow{"ThreeByteSequenceCutAfterTwo", U8("дом\xE2\x80"), kCut, kUtf8},
                    DetectRow{"SequenceCutAtTheEndOfTheFile", U8("дом\xD0"), kWhole, kCp1251},
                    DetectRow{"CutSecondByteOutOfRange", U8("дом\xE0\x80"), kCut, kCp1251},
                    DetectRow{"OverlongForm", "ab\xC0\xAF", kWhole, kCp1251},
                    DetectRow{"OverlongThreeBytes", "ab\xE0\x80\xAF", kWhole, kCp1251},
                    DetectRow{"Surrogate", "ab\xED\xA0\x80", kWhole, kCp1251},
                    DetectRow{"AboveTheLastCodePoint", "ab\xF4\x90\x80\x80", kWhole, kCp1251},
                    DetectRow{"LoneContinuationByte", U8("дом\x80"), kWhole, kCp1251},
                    DetectRow{"ValidThenInvalid", U8("дом") + W("дом"), kWhole, kCp1251}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Lines ----------------------------------------------------------------------------------

struct LinesRow {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;      // Windows-1251
    std::vector<std::uint64_t> lengths;  // bytes of each line, CR and LF not counted
    friend void PrintTo(const LinesRow& row, std::ostream* os) { *os << row.name; }
};

class Lines : public testing::TestWithParam<LinesRow> {
  protected:
    testsupport::TempDir temp_{"kalvexo-textsource"};
};

// Every row is read with a roomy buffer and with buffers of a few bytes, where lines, line
// ends and UTF-8 sequences fall across refills; the result must not depend on it.
TEST_P(Lines, SplitAndConvert) {
    const std::string path = temp_.Write("text", GetParam().bytes);
    for (std::size_t buffer :
         {std::size_t{65536}, std::size_t{4}, std::size_t{5}, std::size_t{7}}) {
        // A small buffer is also a small prefix; a byte-order mark keeps the decision the same.
        const Read read = ReadAll(path, buffer);
        EXPECT_EQ(read.lines, GetParam().lines) << "buffer " << buffer;
        EXPECT_EQ(read.lengths, GetParam().lengths) << "buffer " << buffer;
    }
}

const std::string kBom = "\xEF\xBB\xBF";

INSTANTIATE_TEST_SUITE_P(
    Texts, Lines,
    testing::Values(
        LinesRow{"Empty", "", {}, {}}, LinesRow{"NoLineEnd", "abc", {"abc"}, {3}},
        LinesRow{"LastLineEndMakesNoEmptyLine", "abc\n", {"abc"}, {3}},
        LinesRow{"EmptyLineInside", "a\r\n\r\nb\r\n", {"a", "", "b"}, {1, 0, 1}},
        LinesRow{"CarriageReturnsDroppedEverywhere", "a\rb\r\r\nc\r", {"ab", "c"}, {2, 1}},
        LinesRow{"LoneCarriageReturnIsAnEmptyLine", "\r\nx", {"", "x"}, {0, 1}},
        LinesRow{"CtrlZEndsTheText",
                 "ab\x1A"
                 "cd\nef",
                 {"ab"},
                 {2}},
        LinesRow{"CtrlZAtALineStart",
                 "ab\n\x1A"
                 "cd",
                 {"ab"},
                 {2}},
        LinesRow{"Windows1251Kept", W("Ёлка\r\nещё"), {W("Ёлка"), W("ещё")}, {4, 3}},
        LinesRow{"Utf8Converted", kBom + U8("Ёлка\r\nещё №5"), {W("Ёлка"), W("ещё №5")}, {8, 11}},
        LinesRow{"Utf8WithoutMarkConverted", U8("Ёж\nёж"), {W("Ёж"), W("ёж")}, {4, 4}},
        LinesRow{"MissingCharactersBecomeSpaces",
                 kBom + U8("café €1 😀!"),
                 {"caf  \x88"
                  "1  !"},
                 {16}},
        LinesRow{"BrokenSequencesBecomeSpaces",
                 kBom + "a\xD0z\xE2\x82q\x80\n\xD0",
                 {"a z  q ", " "},
                 {7, 1}},
        LinesRow{"SequenceBrokenByCarriageReturn", kBom + "a\xD0\r\xB0", {"a  "}, {3}}),
    [](const auto& info) { return std::string(info.param.name); });

// A line of any length keeps its first 255 characters and counts all its bytes, without the
// reader holding more than its buffer; the next line is read as usual.
TEST(LongLine, KeepsTheFirst255AndCountsAll) {
    testsupport::TempDir temp("kalvexo-textsource");
    std::string first;
    for (int i = 0; i < 3000; ++i) {
        first += U8("ж中");  // two bytes, and three for a character Windows-1251 lacks
    }
    const std::string path = temp.Write("long", kBom + first + "\r\nnext");
    std::string expected;
    for (int i = 0; i < 127; ++i) {
        expected += W("ж") + " ";
    }
    expected += W("ж");
    for (std::size_t buffer : {std::size_t{65536}, std::size_t{6}}) {
        const Read read = ReadAll(path, buffer);
        ASSERT_EQ(read.lines.size(), 2u) << "buffer " << buffer;
        EXPECT_EQ(read.lines[0], expected) << "buffer " << buffer;
        EXPECT_EQ(read.lengths[0], first.size()) << "buffer " << buffer;
        EXPECT_EQ(read.lines[1], "next");
        EXPECT_EQ(read.position, kBom.size() + first.size() + 6);
    }
}

// Split long lines: pieces of at most 255 characters that end between words, so that every
// word of a line reaches the reader whole; the bytes of the pieces add up to the line's.
struct SplitRow {
    const char* name;
    std::string bytes;
    std::vector<std::string> pieces;  // Windows-1251, "+" after a piece the next one carries on
};

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

class Split : public testing::TestWithParam<SplitRow> {
  protected:
    testsupport::TempDir temp_{"kalvexo-textsource"};
};

TEST_P(Split, EveryWordWholeInOnePiece) {
    const std::string path = temp_.Write("text", GetParam().bytes);
    for (std::size_t buffer : {std::size_t{65536}, std::size_t{4}, std::size_t{7}}) {
        const Read read = ReadAll(path, buffer, LongLines::Split);
        EXPECT_EQ(read.lines, GetParam().pieces) << "buffer " << buffer;
        std::uint64_t bytes = 0;
        for (std::uint64_t length : read.lengths) {
            bytes += length;
        }
        std::string text = GetParam().bytes;
        std::erase(text, '\n');
        EXPECT_EQ(bytes + (text.starts_with(kBom) ? 3 : 0), text.size()) << "buffer " << buffer;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Split,
    testing::Values(
        SplitRow{"ShortLinesAsTheyAre", "one two\nthree", {"one two", "three"}},
        // 50 words of five letters and a space: 42 fit in 255 characters (252 with the space).
        SplitRow{"WordsOfALongLine",
                 Repeat("abcde ", 49) + "abcde\nnext",
                 {Repeat("abcde ", 41) + "abcde+", Repeat("abcde ", 7) + "abcde", "next"}},
        SplitRow{"LongLineInUtf8",
                 kBom + Repeat(U8("слово "), 49) + U8("слово"),
                 {Repeat(W("слово "), 41) + W("слово") + "+", Repeat(W("слово "), 7) + W("слово")}},
        SplitRow{"TabSeparatesToo",
                 Repeat("x", 250) + "\tyyyyyyyy z",
                 {Repeat("x", 250) + "+", "yyyyyyyy z"}},
        // A run longer than a piece is cut after 255 characters; the rest goes on.
        SplitRow{"RunWithoutSpaceIsCut",
                 Repeat("x", 300) + " tail",
                 {Repeat("x", 255) + "+", Repeat("x", 45) + " tail"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadFailure, ThrowsIoErrorWithTheReason) {
    // Reading /proc/self/mem from offset 0 fails with EIO.
    const int fd = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    try {
        TextLineReader reader(fd, "/proc/self/mem");
        while (!reader.AtEnd()) {
            reader.ReadLine();
        }
        ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
        EXPECT_EQ(e.Path(), "/proc/self/mem");
        EXPECT_EQ(e.Reason(), SystemReason(EIO)) << e.what();
    }
    ::close(fd);
}

}  // namespace
