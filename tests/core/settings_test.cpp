/*
 * Runs the settings readers and writers against real INI files in a temporary folder and compares
 * both the parsed structs and the exact bytes on disk. The table tests put a file's text in place,
 * open it through IniFile and read both sections from the same object. The write tests go the
 * other way, with a new IniFile for each step, as separate runs of the program would have. The
 * last tests need no file: they cover the rules applied to a value after it has been read or
 * typed.
 */
#include "core/settings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "core/cp1251.h"
#include "core/ioerror.h"
#include "tests/core/test_support.h"

using testsupport::FileSizeLimit;

// GoogleTest finds PrintTo through the namespace of the argument's type, so this overload has to
// stay outside the unnamed namespace below. The font holds Windows-1251 bytes and is converted to
// keep failure messages readable.
void PrintTo(const UserSettings& s, std::ostream* os) {
    *os << "{Rus=" << s.rus << " CodeProcess=" << s.code_process << " Font=\""
        << cp1251::ToUtf8(s.font) << "\"}";
}

void PrintTo(const OptionSettings& s, std::ostream* os) {
    *os << "{Sound=" << s.sound << " Comma=" << s.comma << " CommaPercents=" << s.comma_percents
        << "}";
}

namespace {

using testsupport::Entries;
using testsupport::ReadAll;
using testsupport::W;

// The font is expected in Windows-1251, so Cyrillic names go through W() first; plain ASCII names
// are the same bytes in both encodings.
UserSettings User(bool rus, int code, std::string font) {
    return UserSettings{rus, code, std::move(font)};
}

OptionSettings Options(bool sound, bool comma, int percents) {
    return OptionSettings{sound, comma, percents};
}

// Default-constructed structs stand for "nothing stored". The FirstStart row spells the same
// values out, so a changed default in the structs or in the readers shows up there.
const UserSettings kDefaultUser;
const OptionSettings kDefaultOptions;

// --- Reading both sections ----------------------------------------------------------------

struct StoredRow {
    // Becomes part of the test's name, so it must be unique within the table and hold only
    // letters, digits and underscores.
    std::string name;
    std::optional<std::string> file;  // nothing: there is no settings file
    UserSettings user;
    OptionSettings options;
    // Shows the row's name in test listings and failures in place of a dump of its fields.
    friend void PrintTo(const StoredRow& row, std::ostream* os) { *os << row.name; }
};

class StoredSettings : public testing::TestWithParam<StoredRow> {};

TEST_P(StoredSettings, ReadAsTheWindowsWillUseThem) {
    testsupport::TempDir temp("kalvexo-settings");
    const std::string path = temp.File(settings::kFileName);
    // Without a value nothing is written and IniFile gets a path that does not exist; an empty
    // string still creates an empty file. Both cases must read as the defaults.
    if (GetParam().file) {
        temp.Write(settings::kFileName, *GetParam().file);
    }
    const IniFile file(path);
    EXPECT_EQ(ReadUserSettings(file), GetParam().user);
    EXPECT_EQ(ReadOptionSettings(file), GetParam().options);
}

// The readers hand numbers on as stored: 500, 0 and -5 percent come back unchanged, and so do the
// codes 12 and -1. A default replaces only what is absent or cannot be read as a number, so
// "Rus=no" and "Rus=" both give true. The font differs, since "Font=" is a valid empty string and
// does not fall back to Lucida Console. Section and key names match in either case and in any
// order, but a key counts only inside its own section.
INSTANTIATE_TEST_SUITE_P(
    Files, StoredSettings,
    testing::Values(
        StoredRow{"FirstStart", std::nullopt, User(true, 0, "Lucida Console"),
                  Options(true, false, 30)},
        StoredRow{"EmptyFile", "", kDefaultUser, kDefaultOptions},
        StoredRow{"RusZeroIsEnglish", "[User]\r\nRus=0\r\n", User(false, 0, "Lucida Console"),
                  kDefaultOptions},
        StoredRow{"RusTwoIsRussian", "[User]\r\nRus=2\r\n", kDefaultUser, kDefaultOptions},
        StoredRow{"RusWordIsTheDefault", "[User]\r\nRus=no\r\n", kDefaultUser, kDefaultOptions},
        StoredRow{"RusEmptyIsTheDefault", "[User]\r\nRus=\r\n", kDefaultUser, kDefaultOptions},
        StoredRow{"CodeProcessHex", "[User]\r\nCodeProcess=0x8\r\n",
                  User(true, 8, "Lucida Console"), kDefaultOptions},
        StoredRow{"CodeProcessTwelveAsStored", "[User]\r\nCodeProcess=12\r\n",
                  User(true, 12, "Lucida Console"), kDefaultOptions},
        StoredRow{"CodeProcessNegativeAsStored", "[User]\r\nCodeProcess=-1\r\n",
                  User(true, -1, "Lucida Console"), kDefaultOptions},
        StoredRow{"FontEmptyIsEmpty", "[User]\r\nFont=\r\n", User(true, 0, ""), kDefaultOptions},
        StoredRow{"FontCyrillic", "[User]\r\nFont=" + W("Курьер Новый") + "\r\n",
                  User(true, 0, W("Курьер Новый")), kDefaultOptions},
        StoredRow{"CommaPercentsAboveRange", "[Options]\r\nCommaPercents=500\r\n", kDefaultUser,
                  Options(true, false, 500)},
        StoredRow{"CommaPercentsZero", "[Options]\r\nCommaPercents=0\r\n", kDefaultUser,
                  Options(true, false, 0)},
        StoredRow{"CommaPercentsNegative", "[Options]\r\nCommaPercents=-5\r\n", kDefaultUser,
                  Options(true, false, -5)},
        StoredRow{"OtherCaseOtherOrderOptionsFirst",
                  "[options]\r\ncommapercents=45\r\nSOUND=0\r\ncomma=1\r\n"
                  "[USER]\r\nfont=Arial\r\ncodeprocess=4\r\nrus=0\r\n",
                  User(false, 4, "Arial"), Options(false, true, 45)},
        StoredRow{"UserFirst",
                  "[User]\r\nRus=0\r\nCodeProcess=4\r\nFont=Arial\r\n"
                  "[Options]\r\nSound=0\r\nComma=1\r\nCommaPercents=45\r\n",
                  User(false, 4, "Arial"), Options(false, true, 45)},
        StoredRow{"KeysInTheWrongSectionAreNotSeen",
                  "[Options]\r\nRus=0\r\nFont=Arial\r\n[User]\r\nSound=0\r\nComma=1\r\n",
                  kDefaultUser, kDefaultOptions}),
    [](const auto& info) { return info.param.name; });

// --- Writing sections ---------------------------------------------------------------------

class SettingsFileTest : public testing::Test {
  protected:
    testsupport::TempDir temp_{"kalvexo-settings"};
    // Initialized from temp_, so it has to be declared after it.
    const std::string path_ = temp_.File(settings::kFileName);
};

TEST_F(SettingsFileTest, FirstRunWritesEachSectionWhereItFirstCame) {
    {
        IniFile file(path_);
        WriteUserSettings(file, kDefaultUser);
    }
    EXPECT_EQ(ReadAll(path_), "[User]\r\nRus=1\r\nCodeProcess=0\r\nFont=Lucida Console\r\n");
    {
        IniFile file(path_);
        WriteOptionSettings(file, kDefaultOptions);
    }
    EXPECT_EQ(ReadAll(path_),
              "[User]\r\nRus=1\r\nCodeProcess=0\r\nFont=Lucida Console\r\n"
              "[Options]\r\nSound=1\r\nComma=0\r\nCommaPercents=30\r\n");
    // A later run changes values in place.
    {
        IniFile file(path_);
        // Options are written before User here although User comes first in the file; the text
        // expected below shows that the order of the calls does not move a section that already
        // exists.
        WriteOptionSettings(file, Options(false, true, 55));
        WriteUserSettings(file, User(false, 8, W("Курьер")));
    }
    EXPECT_EQ(ReadAll(path_), "[User]\r\nRus=0\r\nCodeProcess=8\r\nFont=" + W("Курьер") +
                                  "\r\n[Options]\r\nSound=0\r\nComma=1\r\nCommaPercents=55\r\n");
    const IniFile file(path_);
    EXPECT_EQ(ReadUserSettings(file), User(false, 8, W("Курьер")));
    EXPECT_EQ(ReadOptionSettings(file), Options(false, true, 55));
}

TEST_F(SettingsFileTest, TheProgramsOwnSectionLeavesTheOthersAsTheyAre) {
    const std::string before = "[User]\r\nRus=0\r\n[Options]\r\nSound=0\r\n";
    temp_.Write(settings::kFileName, before);
    // The file has no section for this setting yet, and that reads as off.
    EXPECT_FALSE(ReadKeyboardSetting(IniFile(path_)));
    {
        IniFile file(path_);
        WriteKeyboardSetting(file, true);
    }
    // The new section goes at the end and everything before it stays byte for byte. The keys
    // missing from the other two sections are not filled in with defaults.
    EXPECT_EQ(ReadAll(path_), before + "[Kalvexo]\r\nKeyboard=1\r\n");
    const IniFile file(path_);
    EXPECT_TRUE(ReadKeyboardSetting(file));
    EXPECT_EQ(ReadUserSettings(file), User(false, 0, "Lucida Console"));
    EXPECT_EQ(ReadOptionSettings(file), Options(false, false, 30));
}

TEST_F(SettingsFileTest, AFailedSectionWriteWritesNoneOfItsKeys) {
    // These are 35 bytes, so the limit below is 39. Changing Rus or Sound keeps the length, but
    // the next key alone needs more than the 4 spare bytes: "CodeProcess=5" takes 15 with its line
    // end and "Comma=1" takes 9. A writer that stored key by key would get the first change onto
    // the disk before failing.
    const std::string before = "[User]\r\nRus=1\r\n[Options]\r\nSound=1\r\n";
    temp_.Write(settings::kFileName, before);
    // Room for a changed first key of each section, not for the rest.
    FileSizeLimit limit(before.size() + 4);
    // Both passes use the same file; the second can start from the original text only because the
    // first must leave it untouched.
    for (const bool user_section : {true, false}) {
        IniFile file(path_);
        try {
            if (user_section) {
                WriteUserSettings(file, User(false, 5, "Arial"));
            } else {
                WriteOptionSettings(file, Options(false, true, 50));
            }
            FAIL() << "the section was written past the size limit";
        } catch (const IoError& e) {
            EXPECT_EQ(e.Path(), path_);
            // The reason has to be the system's text for the write that failed, not that of some
            // later cleanup step.
            EXPECT_EQ(e.Reason(), SystemReason(EFBIG)) << e.what();
        }
        EXPECT_EQ(ReadAll(path_), before) << (user_section ? "User" : "Options");
        EXPECT_EQ(Entries(temp_.Path()), std::vector<std::string>{settings::kFileName})
            << "a temporary file was left behind";
    }
}

// --- The readers' rules -------------------------------------------------------------------

TEST(LineFontFace, AnEmptyStoredFaceKeepsTheCurrentOne) {
    // ReadUserSettings returns an empty font as it is stored, and this is the step that turns it
    // into a usable face.
    EXPECT_EQ(LineFontFace("", "Monospace"), "Monospace");
    EXPECT_EQ(LineFontFace("Arial", "Monospace"), "Arial");
}

struct PercentRow {
    std::string name;
    std::string text;
    int kept;
    friend void PrintTo(const PercentRow& row, std::ostream* os) { *os << row.name; }
};

class CommaPercentText : public testing::TestWithParam<PercentRow> {};

// Unlike ReadOptionSettings, which passes 0 and -5 through, this conversion replaces anything not
// above zero with 30, including text that is empty or no number. There is no cap at 100, so 500 is
// kept.
TEST_P(CommaPercentText, AboveZeroStaysElseThirty) {
    EXPECT_EQ(CommaPercentOnClose(GetParam().text), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Texts, CommaPercentText,
                         testing::Values(PercentRow{"One", "1", 1}, PercentRow{"Typed", "45", 45},
                                         PercentRow{"StoredAboveRange", "500", 500},
                                         PercentRow{"Empty", "", 30}, PercentRow{"Zero", "0", 30},
                                         PercentRow{"Negative", "-5", 30},
                                         PercentRow{"NotANumber", "ab", 30}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
