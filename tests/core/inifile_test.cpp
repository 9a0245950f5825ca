/*
 * Checks the INI code at two levels: tables of rows drive the integer parser and the in-memory
 * text through lookups and updates, and a fixture with a fresh folder drives the file class on
 * disk. The disk tests share one pattern: put bytes in place, act through an IniFile, then compare
 * the raw bytes and the folder's listing, so that a changed neighbour line or a stray temporary
 * file shows. Later tests put obstacles in the way of writes, stream a file of over 3 MiB, and
 * kill a writing child process at random moments. Rows carry a name that becomes part of the
 * test's name, so names must be unique within a table and made of letters, digits or underscores.
 */
#include "core/inifile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/cp1251.h"
#include "core/ioerror.h"
#include "core/posixfile.h"
#include "core/random.h"
#include "core/settings.h"
#include "tests/core/test_support.h"

namespace {

namespace fs = std::filesystem;

using testsupport::Describe;
using testsupport::Entries;
using testsupport::ReadAll;
using testsupport::W;

// --- Integers -----------------------------------------------------------------------------

struct IntegerRow {
    std::string name;
    std::string text;
    // Empty means that the text must be refused as a whole; no row expects a number from the valid
    // start of a bad text.
    std::optional<std::int32_t> value;
    // GoogleTest finds this function through the row's type and prints the name in place of the
    // object's raw bytes.
    friend void PrintTo(const IntegerRow& row, std::ostream* os) { *os << row.name; }
};

class IntegerText : public testing::TestWithParam<IntegerRow> {};

// The text goes into the failure message between quotes, so that leading and trailing spaces can
// be seen.
TEST_P(IntegerText, ReadsAsTheStoredNumberOrNothing) {
    EXPECT_EQ(ParseIniInteger(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// Accepted texts are spaces, an optional sign, an optional hex prefix, then digits up to the end.
// "-$10" takes the sign, then the prefix, then hex 10, which is 16, and gives -16. Spaces are
// allowed in front only, so "12 " is refused. Numbers out of range are refused and not wrapped:
// 0xFFFFFFFF is 4294967295, above 2147483647, and must not come out as -1.
INSTANTIATE_TEST_SUITE_P(
    Values, IntegerText,
    testing::Values(
        IntegerRow{"Zero", "0", 0}, IntegerRow{"Decimal", "12", 12},
        IntegerRow{"LeadingZeros", "007", 7}, IntegerRow{"Negative", "-1", -1},
        IntegerRow{"Plus", "+42", 42}, IntegerRow{"LeadingSpaces", "   30", 30},
        IntegerRow{"SpacesThenSign", "  -5", -5}, IntegerRow{"ZeroXPrefix", "0x8", 8},
        IntegerRow{"ZeroCapitalX", "0X1f", 31}, IntegerRow{"DollarPrefix", "$FF", 255},
        IntegerRow{"XPrefix", "x10", 16}, IntegerRow{"CapitalXPrefix", "X10", 16},
        IntegerRow{"SignedHex", "-$10", -16}, IntegerRow{"Largest", "2147483647", 2147483647},
        IntegerRow{"Smallest", "-2147483648", INT32_MIN},
        IntegerRow{"LargestHex", "$7FFFFFFF", 2147483647},
        IntegerRow{"OneTooLarge", "2147483648", std::nullopt},
        IntegerRow{"OneTooSmall", "-2147483649", std::nullopt},
        IntegerRow{"HexBeyondSigned", "0xFFFFFFFF", std::nullopt},
        IntegerRow{"ManyDigits", "99999999999999999999999", std::nullopt},
        IntegerRow{"Empty", "", std::nullopt}, IntegerRow{"OnlySpaces", "  ", std::nullopt},
        IntegerRow{"Word", "no", std::nullopt},
        IntegerRow{"TrailingLetters", "12abc", std::nullopt},
        IntegerRow{"InnerSpace", "1 2", std::nullopt},
        IntegerRow{"TrailingSpace", "12 ", std::nullopt},
        IntegerRow{"LeadingTab", "\t5", std::nullopt}, IntegerRow{"BarePrefix", "0x", std::nullopt},
        IntegerRow{"BareDollar", "$", std::nullopt}, IntegerRow{"BareSign", "-", std::nullopt},
        IntegerRow{"TwoSigns", "--1", std::nullopt},
        IntegerRow{"HexDigitsWithoutPrefix", "1F", std::nullopt},
        IntegerRow{"Fraction", "1.5", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// --- Finding a key ------------------------------------------------------------------------

struct FindRow {
    std::string name;
    std::string text;
    std::string section;
    std::string key;
    // Empty means not found, which differs from an empty string: "Font=" gives "", while a line
    // "Rus" without an equals sign gives nothing.
    std::optional<std::string> value;
    friend void PrintTo(const FindRow& row, std::ostream* os) { *os << row.name; }
};

class FindKey : public testing::TestWithParam<FindRow> {};

// The section and key are passed in the row's own spelling, which in some rows differs in case
// from the text, Cyrillic letters included.
TEST_P(FindKey, GivesTheValueOfTheFirstMatch) {
    const IniText text(GetParam().text);
    EXPECT_EQ(text.Find(GetParam().section, GetParam().key), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FindKey,
    testing::Values(
        FindRow{"Plain", "[User]\r\nRus=0\r\n", "User", "Rus", "0"},
        FindRow{"OtherLetterCase", "[user]\r\nRUS=0\r\n", "User", "Rus", "0"},
        FindRow{"CyrillicLetterCase", W("[ПОЛЬЗОВАТЕЛЬ]\r\nКлюч=1\r\n"), W("пользователь"),
                W("КЛЮЧ"), "1"},
        FindRow{"LaterKey", "[User]\r\nRus=0\r\nFont=Courier New\r\n", "User", "Font",
                "Courier New"},
        FindRow{"SecondSection", "[Options]\r\nRus=5\r\n[User]\r\nRus=0\r\n", "User", "Rus", "0"},
        FindRow{"NotInAnotherSection", "[Options]\r\nRus=5\r\n", "User", "Rus", std::nullopt},
        FindRow{"MissingSection", "", "User", "Rus", std::nullopt},
        FindRow{"BeforeAnySection", "Rus=0\r\n[User]\r\n", "User", "Rus", std::nullopt},
        FindRow{"BlanksAroundEverything", "  [ User ]  \r\n\t Rus \t=  0 \r\n", "User", "Rus", "0"},
        FindRow{"EmptyValue", "[User]\r\nFont=\r\n", "User", "Font", ""},
        FindRow{"BlankValue", "[User]\r\nFont=   \r\n", "User", "Font", ""},
        FindRow{"EqualsInValue", "[User]\r\nFont=a=b\r\n", "User", "Font", "a=b"},
        FindRow{"QuotesKept", "[User]\r\nFont=\"Arial\"\r\n", "User", "Font", "\"Arial\""},
        FindRow{"LineWithoutEquals", "[User]\r\nRus\r\n", "User", "Rus", std::nullopt},
        FindRow{"KeyIsWholeName", "[User]\r\nRussian=0\r\nRu=1\r\n", "User", "Rus", std::nullopt},
        FindRow{"FirstOfTwoKeys", "[User]\r\nRus=0\r\nrus=1\r\n", "User", "Rus", "0"},
        FindRow{"OnlyTheFirstSectionOfAName",
                "[User]\r\nFont=x\r\n[Options]\r\n[USER]\r\nRus=0\r\n", "User", "Rus",
                std::nullopt},
        FindRow{"LineFeedsOnly", "[User]\nRus=0\nFont=f\n", "User", "Font", "f"},
        FindRow{"NoFinalLineEnd", "[User]\r\nRus=0", "User", "Rus", "0"},
        FindRow{"TextAfterTheBracket", "[User] ; state\r\nRus=0\r\n", "User", "Rus", "0"},
        FindRow{"UnclosedBracketIsNoSection", "[User\r\nRus=0\r\n", "User", "Rus", std::nullopt},
        FindRow{"LoneCarriageReturnsStayInTheLine", "[User]\rRus=0\r\n", "User", "Rus",
                std::nullopt},
        FindRow{"HeaderLongerThanALineMayBeIsNoSection",
                "[User" + std::string(kIniMaxLineLength, ' ') + "]\r\nRus=0\r\n", "User", "Rus",
                std::nullopt},
        FindRow{"KeyLineLongerThanALineMayBeIsNoKey",
                "[User]\r\nFont=" + std::string(kIniMaxLineLength, 'f') + "\r\nFont=g\r\n", "User",
                "Font", "g"},
        FindRow{"KeyLineOfTheLongestLength",
                "[User]\r\nFont=" + std::string(kIniMaxLineLength - 5, 'f') + "\r\n", "User",
                "Font", std::string(kIniMaxLineLength - 5, 'f')},
        FindRow{"NulBytesAreCharacters", std::string("[User]\r\nFont=a\0b\r\n", 17), "User", "Font",
                std::string("a\0b", 3)}),
    [](const auto& info) { return info.param.name; });

// --- Updating a key -----------------------------------------------------------------------

struct SetRow {
    std::string name;
    std::string before;
    std::string section;
    std::string key;
    std::string value;
    // The whole text expected, not just the changed line, so damage anywhere else fails the row
    // too.
    std::string after;
    friend void PrintTo(const SetRow& row, std::ostream* os) { *os << row.name; }
};

class SetKey : public testing::TestWithParam<SetRow> {};

// Compares every byte after a single Set, because the text must carry along lines it doesn't
// understand, with their own line ends.
TEST_P(SetKey, ChangesOnlyItsOwnLine) {
    IniText text(GetParam().before);
    text.Set(GetParam().section, GetParam().key, GetParam().value);
    EXPECT_EQ(text.Bytes(), GetParam().after);
}

// A changed line is written anew as key, equals sign, value and CR LF: "  rUS = 0 " becomes
// "rUS=1", keeping the spelling but losing the blanks, and a bare LF on that line becomes CR LF. A
// new key goes after the last line of its section that isn't blank, so blank lines before the next
// header stay there. An overlong line counts as not blank even when it holds only spaces. A value
// ends at its first line break; otherwise it could bring in a section of its own.
INSTANTIATE_TEST_SUITE_P(
    Texts, SetKey,
    testing::Values(
        SetRow{"EmptyText", "", "User", "Rus", "1", "[User]\r\nRus=1\r\n"},
        SetRow{"ReplacesTheValue", "[User]\r\nRus=0\r\nFont=f\r\n", "User", "Rus", "1",
               "[User]\r\nRus=1\r\nFont=f\r\n"},
        SetRow{"KeepsTheFilesSpellingOfTheKey", "[USER]\r\n  rUS = 0 \r\n", "User", "Rus", "1",
               "[USER]\r\nrUS=1\r\n"},
        SetRow{"KeepsUnknownLinesAndTheirLineEnds",
               "; comment\n[User]\nRus=0\nUnknown=7\r\n\r\njunk without equals\n[Other]\nA=B",
               "User", "Rus", "1",
               "; comment\n[User]\nRus=1\r\nUnknown=7\r\n\r\njunk without equals\n[Other]\nA=B"},
        SetRow{"NewKeyAfterTheLastLineOfItsSection",
               "[User]\r\nRus=1\r\n\r\n[Options]\r\nSound=1\r\n", "User", "Font", "Arial",
               "[User]\r\nRus=1\r\nFont=Arial\r\n\r\n[Options]\r\nSound=1\r\n"},
        SetRow{"NewKeyInAnEmptySection", "[User]\r\n[Options]\r\n", "User", "Rus", "0",
               "[User]\r\nRus=0\r\n[Options]\r\n"},
        SetRow{"NewKeyAfterAnUnendedLastLine", "[Options]\r\nSound=1", "Options", "Comma", "0",
               "[Options]\r\nSound=1\r\nComma=0\r\n"},
        SetRow{"NewKeyAfterAnUnendedHeader", "[Options]", "Options", "Comma", "0",
               "[Options]\r\nComma=0\r\n"},
        SetRow{"NewSectionAtTheEnd", "[User]\r\nRus=1\r\n", "Options", "Sound", "1",
               "[User]\r\nRus=1\r\n[Options]\r\nSound=1\r\n"},
        SetRow{"NewSectionAfterAnUnendedLine", "[User]\nRus=1", "Options", "Sound", "1",
               "[User]\nRus=1\r\n[Options]\r\nSound=1\r\n"},
        SetRow{"OnlyTheFirstOfTwoKeys", "[User]\r\nRus=0\r\nRus=0\r\n", "User", "Rus", "1",
               "[User]\r\nRus=1\r\nRus=0\r\n"},
        SetRow{"IntoTheFirstSectionOfAName", "[User]\r\n[Options]\r\n[User]\r\nRus=0\r\n", "User",
               "Rus", "1", "[User]\r\nRus=1\r\n[Options]\r\n[User]\r\nRus=0\r\n"},
        SetRow{"KeysBeforeAnySectionStay", "Rus=0\r\n", "User", "Rus", "1",
               "Rus=0\r\n[User]\r\nRus=1\r\n"},
        SetRow{"EmptyValue", "[User]\r\nFont=Arial\r\n", "User", "Font", "", "[User]\r\nFont=\r\n"},
        SetRow{"LongLinesAreKeptAndEndTheirSectionLate",
               "[User]\r\n" + std::string(kIniMaxLineLength + 1, ' ') + "\n[Options]\r\n", "User",
               "Rus", "1",
               "[User]\r\n" + std::string(kIniMaxLineLength + 1, ' ') + "\nRus=1\r\n[Options]\r\n"},
        SetRow{"ValueCutAtALineBreak", "[User]\r\n", "User", "Font", "Arial\r\n[Evil]\r\nX=1",
               "[User]\r\nFont=Arial\r\n"}),
    [](const auto& info) { return info.param.name; });

// --- The file on disk ---------------------------------------------------------------------

class IniFileTest : public testing::Test {
  protected:
    // Must be declared before path_, which is built from it; members are initialised in the order
    // of declaration.
    testsupport::TempDir temp_{"kalvexo-ini"};
    const std::string path_ = temp_.File("Kalvexo.ini");
};

// Each fallback given is an unusual enough value to be recognised in the answer, and the folder's
// listing must still be empty after the three reads.
TEST_F(IniFileTest, MissingFileGivesDefaultsAndReadingCreatesNothing) {
    const IniFile file(path_);
    EXPECT_TRUE(file.ReadBool("User", "Rus", true));
    EXPECT_EQ(file.ReadInteger("Options", "CommaPercents", 30), 30);
    EXPECT_EQ(file.ReadString("User", "Font", "Lucida Console"), "Lucida Console");
    EXPECT_TRUE(Entries(temp_.Path()).empty());
}

TEST_F(IniFileTest, ReadsBooleansAsIntegers) {
    temp_.Write("Kalvexo.ini", "[S]\r\nZero=0\r\nTwo=2\r\nMinus=-1\r\nWord=no\r\nEmpty=\r\n");
    const IniFile file(path_);
    // Both fallbacks are tried because one alone can't tell a parsed value from a default: "Two"
    // giving true with a true fallback would prove nothing. Numbers other than zero count as true,
    // while "no", an empty value and a missing key follow the fallback.
    for (bool fallback : {false, true}) {
        EXPECT_FALSE(file.ReadBool("S", "Zero", fallback));
        EXPECT_TRUE(file.ReadBool("S", "Two", fallback));
        EXPECT_TRUE(file.ReadBool("S", "Minus", fallback));
        EXPECT_EQ(file.ReadBool("S", "Word", fallback), fallback);
        EXPECT_EQ(file.ReadBool("S", "Empty", fallback), fallback);
        EXPECT_EQ(file.ReadBool("S", "Missing", fallback), fallback);
    }
}

TEST_F(IniFileTest, StringsAreCutTo2047CharactersAndEmptyIsAValue) {
    const std::string long_value(5000, 'f');
    // The number is 2047 zeros followed by a 5. Reading all 2048 characters would give 5, so the
    // expected 0 shows that the cut happens before the parsing.
    temp_.Write("Kalvexo.ini", "[User]\r\nFont=" + long_value +
                                   "\r\nEmpty=\r\nNumber=" + std::string(2047, '0') + "5\r\n");
    const IniFile file(path_);
    EXPECT_EQ(file.ReadString("User", "Font", "x"), long_value.substr(0, kIniMaxValueLength));
    // An empty value that is present wins over the fallback; only a missing key would give "Lucida
    // Console".
    EXPECT_EQ(file.ReadString("User", "Empty", "Lucida Console"), "");
    // Only the first 2047 characters are read, which here are all zeros.
    EXPECT_EQ(file.ReadInteger("User", "Number", 30), 0);
}

TEST_F(IniFileTest, WritesCreateTheFileWithCrLfLines) {
    IniFile file(path_);
    file.WriteBool("User", "Rus", false);
    // The file is read after the first write already, so each write must reach the disk by itself,
    // with no closing step.
    EXPECT_EQ(ReadAll(path_), "[User]\r\nRus=0\r\n");
    file.WriteInteger("User", "CodeProcess", -7);
    file.WriteString("User", "Font", W("Курьер"));
    file.WriteBool("Options", "Sound", true);
    EXPECT_EQ(ReadAll(path_), "[User]\r\nRus=0\r\nCodeProcess=-7\r\nFont=" + W("Курьер") +
                                  "\r\n[Options]\r\nSound=1\r\n");
    EXPECT_EQ(Entries(temp_.Path()), std::vector<std::string>{"Kalvexo.ini"})
        << "a temporary file was left behind";

    // A second object has none of the first one's state, so these values can only come from the
    // file.
    const IniFile again(path_);
    EXPECT_FALSE(again.ReadBool("User", "Rus", true));
    EXPECT_EQ(again.ReadInteger("User", "CodeProcess", 0), -7);
    EXPECT_EQ(again.ReadString("User", "Font", ""), W("Курьер"));
}

TEST_F(IniFileTest, WriteKeepsEveryOtherByteOfTheFile) {
    // The text mixes line ends, a byte order mark, a line of blanks and bytes that aren't text.
    // The mark stands before a comment and not before a header, so no section depends on how it is
    // read.
    const std::string before =
        "\xEF\xBB\xBF; made by hand\n[Options]\r\nSound=0\r\nVolume = 11 \r\n\r\n"
        "[User]\r\nFont=Arial\r\nrus=0\r\n\t\r\ngarbage \x01\x02\xFF\n[Extra]\nA=1";
    temp_.Write("Kalvexo.ini", before);
    IniFile file(path_);
    file.WriteBool("User", "Rus", true);
    file.WriteInteger("User", "CodeProcess", 3);
    // Two places may differ from the text before: "rus" keeps its small letter and gets 1, and
    // CodeProcess follows the garbage line, the last line of User that isn't blank, directly
    // before [Extra].
    EXPECT_EQ(ReadAll(path_),
              "\xEF\xBB\xBF; made by hand\n[Options]\r\nSound=0\r\nVolume = 11 \r\n\r\n"
              "[User]\r\nFont=Arial\r\nrus=1\r\n\t\r\ngarbage \x01\x02\xFF\nCodeProcess=3\r\n"
              "[Extra]\nA=1");
}

// A settings file shipped beside a shared copy of the program stands in for the user's own
// until that exists: it is read, the first write starts from its lines, and it is never written.
TEST_F(IniFileTest, ShippedFileIsReadUntilTheOwnOneExists) {
    testsupport::TempDir program{"kalvexo-shipped"};
    const std::string shipped_text = "[User]\r\nCodeProcess=3\r\n[Options]\r\nSound=0\r\n";
    program.Write("Kalvexo.ini", shipped_text);
    const std::string shipped = program.File("Kalvexo.ini");

    // The second path is the one to read from while the first doesn't exist.
    IniFile file(path_, shipped);
    EXPECT_EQ(file.ReadInteger("User", "CodeProcess", 0), 3);
    EXPECT_FALSE(file.ReadBool("Options", "Sound", true));
    EXPECT_TRUE(Entries(temp_.Path()).empty()) << "reading made the user's file";

    file.WriteBool("User", "Rus", false);
    // Rus joins the lines taken from the shipped file at the end of its User section. Starting
    // from an empty text instead would lose CodeProcess and Sound for good, since the shipped file
    // is no longer read after this write.
    EXPECT_EQ(ReadAll(path_), "[User]\r\nCodeProcess=3\r\nRus=0\r\n[Options]\r\nSound=0\r\n");
    EXPECT_EQ(ReadAll(shipped), shipped_text);

    // From now on the user's own file holds: a later change of the shipped one is not read.
    program.Write("Kalvexo.ini", "[User]\r\nCodeProcess=4\r\n");
    // The shipped file now says 4, so 3 can only come from the user's own copy.
    EXPECT_EQ(file.ReadInteger("User", "CodeProcess", 0), 3);
    EXPECT_FALSE(file.ReadBool("User", "Rus", true));
}

TEST_F(IniFileTest, WriteKeepsThePermissionBits) {
    temp_.Write("Kalvexo.ini", "[User]\r\n");
    // 0640 is neither the 0600 that mkstemp gives a new file nor the 0644 usual under a umask of
    // 022, so a mode that wasn't carried over would show.
    ASSERT_EQ(::chmod(path_.c_str(), 0640), 0) << std::strerror(errno);
    IniFile file(path_);
    file.WriteBool("User", "Rus", true);
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0) << std::strerror(errno);
    // The mask drops the file type bits, which st_mode holds as well.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(IniFileTest, HugeAndBinaryFilesAreReadAndKept) {
    std::string binary;
    // Covers each byte value once, including NUL, CR, LF, brackets and the equals sign. The block
    // stands both before the section and after the key, so both sides of the changed line are put
    // to the test.
    for (int c = 0; c < 256; ++c) {
        binary += static_cast<char>(c);
    }
    const std::string huge_line(2 << 20, 'a');  // 2 MiB in one line
    const std::string before = binary + "\r\n" + huge_line + "\n[User]\r\nRus=0\r\n" + binary;
    temp_.Write("Kalvexo.ini", before);
    IniFile file(path_);
    EXPECT_FALSE(file.ReadBool("User", "Rus", true));
    file.WriteBool("User", "Rus", true);
    const std::string after = ReadAll(path_);
    const std::string expected = binary + "\r\n" + huge_line + "\n[User]\r\nRus=1\r\n" + binary;
    EXPECT_EQ(after.size(), expected.size());
    // Compared as a plain truth value so that a failure doesn't print megabytes of text; the sizes
    // above give the first hint.
    EXPECT_TRUE(after == expected) << "the bytes around the key changed";
}

TEST_F(IniFileTest, UnreadablePlacesGiveDefaultsWithoutWaiting) {
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a plain
    // blocking open would hang the test. The second check gives a folder as the settings path.
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0) << std::strerror(errno);
    EXPECT_EQ(IniFile(path_).ReadInteger("User", "CodeProcess", 4), 4);
    EXPECT_EQ(IniFile(temp_.Path().string()).ReadInteger("User", "CodeProcess", 4), 4);
}

// A write that cannot be done: each row builds the obstacle in a fresh folder and names the
// settings path and the reason the system gives.
struct FailureRow {
    std::string name;
    // Runs inside the test, after the folder has been made, and returns the settings path to write
    // to.
    std::function<std::string(const testsupport::TempDir&)> arrange;
    // Compared through SystemReason, so the row doesn't depend on the wording of the system's
    // message.
    int errnum;
    friend void PrintTo(const FailureRow& row, std::ostream* os) { *os << row.name; }
};

class WriteFailure : public testing::TestWithParam<FailureRow> {};

TEST_P(WriteFailure, ThrowsWithThePathAndChangesNothing) {
    testsupport::TempDir temp("kalvexo-ini-fail");
    const std::string path = GetParam().arrange(temp);
    // Listed after the obstacle is in place, so that the obstacle itself isn't taken for a
    // leftover.
    const std::vector<std::string> entries_before = Entries(temp.Path());
    IniFile file(path);
    try {
        file.WriteBool("User", "Rus", false);
        FAIL() << "the write into " << path << " succeeded";
    } catch (const IoError& e) {
        EXPECT_EQ(e.Path(), path);
        EXPECT_EQ(e.Reason(), SystemReason(GetParam().errnum)) << Describe(e);
    }
    // The write tried to store false and the fallback is true, so a value remembered in the object
    // after the failure would be seen here.
    EXPECT_TRUE(file.ReadBool("User", "Rus", true)) << "the failed value reads back";
    EXPECT_EQ(Entries(temp.Path()), entries_before) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Obstacles, WriteFailure,
                         testing::Values(FailureRow{"FolderMissing",
                                                    [](const testsupport::TempDir& t) {
                                                        return t.File("gone/Kalvexo.ini");
                                                    },
                                                    ENOENT},
                                         FailureRow{"FileWhereTheFolderShouldBe",
                                                    [](const testsupport::TempDir& t) {
                                                        // A regular file stands where the path needs a
                                                        // folder, which the system reports as ENOTDIR and
                                                        // not as a missing file.
                                                        return t.Write("folder", "x") +
                                                               "/Kalvexo.ini";
                                                    },
                                                    ENOTDIR},
                                         FailureRow{
                                             "FolderInTheFilesPlace",
                                             [](const testsupport::TempDir& t) {
                                                 fs::create_directory(t.Path() / "Kalvexo.ini");
                                                 std::ofstream(t.File("Kalvexo.ini/keep")) << "x";
                                                 return t.File("Kalvexo.ini");
                                             },
                                             EISDIR}),
                         [](const auto& info) { return info.param.name; });

TEST_F(IniFileTest, FailedWriteLeavesTheFileAsTheEarlierWritesLeftIt) {
    IniFile file(path_);
    file.WriteBool("User", "Rus", false);
    const std::string written = ReadAll(path_);
    // The folder turns into a dead end between two writes.
    const fs::path moved = temp_.Path().string() + "-moved";
    // With its folder renamed away, path_ leads nowhere, though the object has already written
    // there successfully.
    fs::rename(temp_.Path(), moved);
    EXPECT_THROW(file.WriteInteger("User", "CodeProcess", 5), IoError);
    // The folder has to be back before the file can be read again and before the next write.
    fs::rename(moved, temp_.Path());
    EXPECT_EQ(ReadAll(path_), written);
    // The next write starts from what is on disk, not from the failed one.
    file.WriteString("User", "Font", "f");
    // CodeProcess=5 must be absent: had the failed write stayed in memory, this one would have
    // brought it to the disk.
    EXPECT_EQ(ReadAll(path_), "[User]\r\nRus=0\r\nFont=f\r\n");
}

// Many lines before the section, so that lines and the section cross the read buffer's edges:
// read and written in a stream, every byte kept.
TEST_F(IniFileTest, LargeFilesAreStreamedAndKept) {
    std::string before = "[Foreign]\r\n";
    // Goes on until the text reaches 3 MiB. Values of 0 to 96 characters and two kinds of line end
    // keep the line lengths changing, so that lines meet the edges of a buffer at many different
    // offsets.
    for (int i = 0; before.size() < (3u << 20); ++i) {
        before += "Key" + std::to_string(i) + "=" +
                  std::string(static_cast<std::size_t>(i % 97), 'v') + (i % 3 == 0 ? "\n" : "\r\n");
    }
    before += "[User]\r\nFont=Arial\r\nRus=0\r\n\r\n[Tail]\r\nA=1\r\n";
    temp_.Write("Kalvexo.ini", before);
    IniFile file(path_);
    // The answers follow the order of the keys asked for and not of the file, where Font comes
    // before Rus; a missing key keeps its place as an empty entry.
    EXPECT_EQ(file.ReadValues("User", {"Rus", "Font", "Missing"}),
              (std::vector<std::optional<std::string>>{"0", "Arial", std::nullopt}));
    // 12345 % 97 is 26, so the value is 26 letters long.
    EXPECT_EQ(file.ReadString("Foreign", "Key12345", ""), std::string(12345 % 97, 'v'));
    file.WriteValues("User", {{"Rus", "1"}, {"CodeProcess", "4"}});
    std::string expected = before;
    // Replaces the 7 characters of "Rus=0" and its CR LF. The new CodeProcess comes directly
    // after, ahead of the blank line that closes the section.
    expected.replace(expected.find("Rus=0\r\n\r\n[Tail]"), 7, "Rus=1\r\nCodeProcess=4\r\n");
    const std::string after = ReadAll(path_);
    EXPECT_EQ(after.size(), expected.size());
    EXPECT_TRUE(after == expected) << "the bytes around the keys changed";
}

// --- Leftovers of killed writes -------------------------------------------------------------

TEST_F(IniFileTest, WritesRemoveWhatKilledWritesLeftButNotWhatARunningOneWrites) {
    // This name ends in six characters after the dash and the next one in seven. Only the first is
    // taken for a leftover, so a file that merely starts alike is kept.
    const std::string left = temp_.Write(".Kalvexo.ini.tmp-ab12cd", "[User]\r\n");
    const std::string other = temp_.Write(".Kalvexo.ini.tmp-notours", "x");
    TempFile running;  // another copy's write in progress
    // Uses the same folder and name start as a real write, so the file differs from a leftover
    // only in being in use.
    ASSERT_EQ(running.Create(temp_.Path().string(), ".Kalvexo.ini.tmp-"), 0);

    IniFile file(path_);
    file.WriteBool("User", "Rus", false);
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(running.Path())) << "the running write's file was removed";

    running.File() = Fd();
    RemoveWriteLeftovers(path_);  // the lock is still held: the file stays
    EXPECT_TRUE(fs::exists(running.Path()));
}

// Kills a child that writes the User section over and over at random moments: the file is
// always one whole version, and what the kills left goes at the next start-up.
TEST_F(IniFileTest, KilledWritesLeaveAWholeFileAndNothingAfterTheNextStart) {
    const std::string foreign = "; kept\r\n[Other]\r\nA=1\r\n";
    temp_.Write("Kalvexo.ini", foreign);
    const UserSettings first{true, 3, "Arial"};
    // The long font makes the two versions differ by about 3000 bytes, so a cut or mixed file
    // can't pass for either of them.
    const UserSettings second{false, 9, std::string(3000, 'f')};
    // The starting text counts as whole too, since a child may be killed before its first write is
    // finished.
    std::vector<std::string> versions{foreign};
    for (const UserSettings& values : {first, second}) {
        IniText text(foreign);
        // Each version is built from the starting text, yet the child writes over its own earlier
        // result. The bytes still agree, because the keys keep their places once they exist and
        // only their values change.
        text.Set("User", {{"Rus", IniBoolText(values.rus)},
                          {"CodeProcess", std::to_string(values.code_process)},
                          {"Font", values.font}});
        versions.push_back(text.Bytes());
    }

    // A fixed seed gives the same row of delays in each test run, though where a kill lands still
    // depends on the machine.
    Random random(12);
    int left_seen = 0;
    for (int run = 0; run < 40; ++run) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0) << std::strerror(errno);
        if (child == 0) {
            IniFile file(path_);
            // The loop has no end on purpose: the child must not return into the test framework,
            // where it would run the rest of the tests a second time.
            for (int i = 0;; ++i) {
                // Switching between the two settings makes each write change the file.
                WriteUserSettings(file, i % 2 == 0 ? first : second);
            }
        }
        ::usleep(200 + random(20000));
        ::kill(child, SIGKILL);
        // The child is waited for before the file is read, so nothing can still be writing during
        // the checks.
        int status = 0;
        ::waitpid(child, &status, 0);
        // False when the child ended by itself, for instance with an error, in which case the run
        // would say nothing about kills.
        EXPECT_TRUE(WIFSIGNALED(status)) << "run " << run;
        const std::string bytes = ReadAll(path_);
        EXPECT_NE(std::find(versions.begin(), versions.end(), bytes), versions.end())
            << "run " << run << ": a torn file of " << bytes.size() << " bytes";
        // One entry is the settings file itself; the rest are what the kill left behind.
        left_seen += static_cast<int>(Entries(temp_.Path()).size()) - 1;
        // Stands for the next start-up. Cleaning in each run also keeps the count above to the
        // leftovers of a single kill.
        RemoveWriteLeftovers(path_);
        EXPECT_EQ(Entries(temp_.Path()), std::vector<std::string>{"Kalvexo.ini"}) << "run " << run;
    }
    // Only recorded and not checked, since the number depends on timing; a zero would tell that no
    // kill landed while a temporary file existed.
    RecordProperty("leftovers_before_start_up", left_seen);
}

}  // namespace
