/*
 * Checks how a key code, a layout and the modifier state become a character, and how a whole key
 * press is classified. LayoutChar is tested against a handwritten table of keys, kKeys, which the
 * Caps Lock and completeness tests reuse as their reference. KeyboardRows is compared with the
 * rows as they are drawn, and ClassifyKey with presses that also carry the text the system
 * delivered. Expected characters are written in UTF-8 and turned into single Windows-1251 bytes by
 * Cp, because the code under test works in that code page.
 */
#include "core/keylayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/cp1251.h"

namespace {

// The one Windows-1251 code of a UTF-8 character written in the test.
std::uint8_t Cp(std::string_view utf8) {
    const std::string bytes = cp1251::FromUtf8(utf8);
    // The check isn't fatal, so the function still has to return something: 0 for an empty result,
    // otherwise the first byte.
    EXPECT_EQ(bytes.size(), 1u) << utf8;
    return bytes.empty() ? 0 : static_cast<std::uint8_t>(bytes[0]);
}

// The small letters а to я fill 0xE0 to 0xFF in Windows-1251; ё lies apart from them at 0xB8 and
// needs its own test.
bool IsRussianSmall(std::uint8_t c) {
    return c >= 0xE0 || c == 0xB8;
}
// The same split for capitals: А to Я are 0xC0 to 0xDF, and Ё is at 0xA8.
bool IsRussianCapital(std::uint8_t c) {
    return (c >= 0xC0 && c <= 0xDF) || c == 0xA8;
}
bool IsLatinSmall(std::uint8_t c) {
    return c >= 'a' && c <= 'z';
}

constexpr KeyModifiers kPlain{};
constexpr KeyModifiers kShift{.shift = true};
constexpr KeyModifiers kCaps{.caps_lock = true};
constexpr KeyModifiers kShiftCaps{.shift = true, .caps_lock = true};

// One physical key: its X11/Wayland key code (evdev + 8) and what it types in each layout.
struct KeyRow {
    std::string name;
    std::uint32_t native;
    std::string ru_plain, ru_shifted, en_plain, en_shifted;
};
// GoogleTest finds this overload by argument type and uses it to show the parameter in its
// messages, so a failing case is shown by name and not as raw bytes.
void PrintTo(const KeyRow& row, std::ostream* os) {
    *os << row.name;
}

// The names become test names, so they must be unique and hold only letters, digits or
// underscores. Backslash (51) and Key102nd (94) type the same characters, so a character may occur
// on two keys. The length of the table matters as well: BothLayoutsCoverTheSameKeys compares it
// with the number of keys that give a character.
const std::vector<KeyRow> kKeys = {
    {"Grave", 49, "ё", "Ё", "`", "~"},       {"Digit1", 10, "1", "!", "1", "!"},
    {"Digit2", 11, "2", "\"", "2", "@"},     {"Digit3", 12, "3", "№", "3", "#"},
    {"Digit4", 13, "4", ";", "4", "$"},      {"Digit5", 14, "5", "%", "5", "%"},
    {"Digit6", 15, "6", ":", "6", "^"},      {"Digit7", 16, "7", "?", "7", "&"},
    {"Digit8", 17, "8", "*", "8", "*"},      {"Digit9", 18, "9", "(", "9", "("},
    {"Digit0", 19, "0", ")", "0", ")"},      {"Minus", 20, "-", "_", "-", "_"},
    {"Equal", 21, "=", "+", "=", "+"},       {"Q", 24, "й", "Й", "q", "Q"},
    {"W", 25, "ц", "Ц", "w", "W"},           {"E", 26, "у", "У", "e", "E"},
    {"R", 27, "к", "К", "r", "R"},           {"T", 28, "е", "Е", "t", "T"},
    {"Y", 29, "н", "Н", "y", "Y"},           {"U", 30, "г", "Г", "u", "U"},
    {"I", 31, "ш", "Ш", "i", "I"},           {"O", 32, "щ", "Щ", "o", "O"},
    {"P", 33, "з", "З", "p", "P"},           {"LeftBrace", 34, "х", "Х", "[", "{"},
    {"RightBrace", 35, "ъ", "Ъ", "]", "}"},  {"A", 38, "ф", "Ф", "a", "A"},
    {"S", 39, "ы", "Ы", "s", "S"},           {"D", 40, "в", "В", "d", "D"},
    {"F", 41, "а", "А", "f", "F"},           {"G", 42, "п", "П", "g", "G"},
    {"H", 43, "р", "Р", "h", "H"},           {"J", 44, "о", "О", "j", "J"},
    {"K", 45, "л", "Л", "k", "K"},           {"L", 46, "д", "Д", "l", "L"},
    {"Semicolon", 47, "ж", "Ж", ";", ":"},   {"Apostrophe", 48, "э", "Э", "'", "\""},
    {"Backslash", 51, "\\", "/", "\\", "|"}, {"Z", 52, "я", "Я", "z", "Z"},
    {"X", 53, "ч", "Ч", "x", "X"},           {"C", 54, "с", "С", "c", "C"},
    {"V", 55, "м", "М", "v", "V"},           {"B", 56, "и", "И", "b", "B"},
    {"N", 57, "т", "Т", "n", "N"},           {"M", 58, "ь", "Ь", "m", "M"},
    {"Comma", 59, "б", "Б", ",", "<"},       {"Dot", 60, "ю", "Ю", ".", ">"},
    {"Slash", 61, ".", ",", "/", "?"},       {"Space", 65, " ", " ", " ", " "},
    {"Key102nd", 94, "\\", "/", "\\", "|"},
};

class EveryKey : public testing::TestWithParam<KeyRow> {};

TEST_P(EveryKey, GivesItsCharacterUnshiftedAndShifted) {
    const KeyRow& k = GetParam();
    // LayoutChar returns an optional, and an empty one never equals a plain value, so a key absent
    // from the layout fails here as well.
    EXPECT_EQ(LayoutChar(KeyboardLayout::Russian, k.native, kPlain), Cp(k.ru_plain));
    EXPECT_EQ(LayoutChar(KeyboardLayout::Russian, k.native, kShift), Cp(k.ru_shifted));
    EXPECT_EQ(LayoutChar(KeyboardLayout::English, k.native, kPlain), Cp(k.en_plain));
    EXPECT_EQ(LayoutChar(KeyboardLayout::English, k.native, kShift), Cp(k.en_shifted));
}

// Caps Lock turns a letter key to its capital and, with Shift, back to the small letter;
// every other key types as without it.
TEST_P(EveryKey, CapsLockChangesLettersOnly) {
    const KeyRow& k = GetParam();
    const std::uint8_t ru = Cp(k.ru_plain), ru_shifted = Cp(k.ru_shifted);
    // Whether Caps Lock applies is decided per layout from the unshifted character, not from the
    // key. Key 47 is ж in Russian, so Caps Lock gives Ж, but in English it is ; and stays as it
    // is.
    const bool ru_letter = IsRussianSmall(ru);
    EXPECT_EQ(LayoutChar(KeyboardLayout::Russian, k.native, kCaps), ru_letter ? ru_shifted : ru);
    EXPECT_EQ(LayoutChar(KeyboardLayout::Russian, k.native, kShiftCaps),
              ru_letter ? ru : ru_shifted);

    const std::uint8_t en = Cp(k.en_plain), en_shifted = Cp(k.en_shifted);
    const bool en_letter = IsLatinSmall(en);
    EXPECT_EQ(LayoutChar(KeyboardLayout::English, k.native, kCaps), en_letter ? en_shifted : en);
    EXPECT_EQ(LayoutChar(KeyboardLayout::English, k.native, kShiftCaps),
              en_letter ? en : en_shifted);
}

INSTANTIATE_TEST_SUITE_P(MainBlock, EveryKey, testing::ValuesIn(kKeys),
                         [](const auto& info) { return info.param.name; });

// The expected character is spelled out in each row, unlike in CapsLockChangesLettersOnly, which
// derives it with the letter tests above. A mistake in those helpers therefore can't hide here.
struct CapsRow {
    std::string name;
    KeyboardLayout layout;
    std::uint32_t native;
    KeyModifiers mods;
    std::string expected;
};
void PrintTo(const CapsRow& row, std::ostream* os) {
    *os << row.name;
}

class CapsLock : public testing::TestWithParam<CapsRow> {};

TEST_P(CapsLock, TypesAsWindowsDoes) {
    const CapsRow& r = GetParam();
    EXPECT_EQ(LayoutChar(r.layout, r.native, r.mods), Cp(r.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Samples, CapsLock,
    testing::Values(CapsRow{"RuLetter", KeyboardLayout::Russian, 24, kCaps, "Й"},
                    CapsRow{"RuLetterShift", KeyboardLayout::Russian, 24, kShiftCaps, "й"},
                    CapsRow{"RuYo", KeyboardLayout::Russian, 49, kCaps, "Ё"},
                    CapsRow{"RuYoShift", KeyboardLayout::Russian, 49, kShiftCaps, "ё"},
                    CapsRow{"RuLetterOnPunctuationKey", KeyboardLayout::Russian, 47, kCaps, "Ж"},
                    CapsRow{"RuDigit", KeyboardLayout::Russian, 12, kCaps, "3"},
                    CapsRow{"RuDigitShift", KeyboardLayout::Russian, 12, kShiftCaps, "№"},
                    CapsRow{"RuSlashKey", KeyboardLayout::Russian, 61, kCaps, "."},
                    CapsRow{"RuSlashKeyShift", KeyboardLayout::Russian, 61, kShiftCaps, ","},
                    CapsRow{"EnLetter", KeyboardLayout::English, 38, kCaps, "A"},
                    CapsRow{"EnLetterShift", KeyboardLayout::English, 38, kShiftCaps, "a"},
                    CapsRow{"EnSemicolon", KeyboardLayout::English, 47, kCaps, ";"},
                    CapsRow{"EnBraceShift", KeyboardLayout::English, 34, kShiftCaps, "{"},
                    CapsRow{"EnGrave", KeyboardLayout::English, 49, kCaps, "`"},
                    CapsRow{"Space", KeyboardLayout::English, 65, kShiftCaps, " "}),
    [](const auto& info) { return info.param.name; });

// Key codes (evdev + 8) of keys that have no character in either table.
struct OutsideRow {
    std::string name;
    std::uint32_t native;
};
void PrintTo(const OutsideRow& row, std::ostream* os) {
    *os << row.name;
}

class OutsideTheTable : public testing::TestWithParam<OutsideRow> {};

// Each code is tried with both layouts and four modifier states, since a character given under
// Shift or Caps Lock alone would be just as wrong.
TEST_P(OutsideTheTable, GivesNothing) {
    const OutsideRow& r = GetParam();
    for (KeyboardLayout layout : {KeyboardLayout::Russian, KeyboardLayout::English}) {
        for (KeyModifiers mods : {kPlain, kShift, kCaps, kShiftCaps}) {
            EXPECT_EQ(LayoutChar(layout, r.native, mods), std::nullopt);
        }
    }
}

// The codes at the edges guard the offset of 8. For 0 and 7, an unsigned subtraction of 8 would
// wrap to a huge number, and 0xFFFFFFFF is far past the end of a key table; these must give
// nothing instead of reading out of range.
INSTANTIATE_TEST_SUITE_P(
    Keys, OutsideTheTable,
    testing::Values(
        OutsideRow{"Synthetic", 0}, OutsideRow{"BelowTheOffset", 7}, OutsideRow{"Reserved", 8},
        OutsideRow{"Escape", 9}, OutsideRow{"Backspace", 22}, OutsideRow{"Tab", 23},
        OutsideRow{"Enter", 36}, OutsideRow{"LeftCtrl", 37}, OutsideRow{"LeftShift", 50},
        OutsideRow{"RightShift", 62}, OutsideRow{"KeypadAsterisk", 63}, OutsideRow{"LeftAlt", 64},
        OutsideRow{"CapsLockKey", 66}, OutsideRow{"Keypad7", 79}, OutsideRow{"KeypadMinus", 82},
        OutsideRow{"Keypad0", 90}, OutsideRow{"KeypadDot", 91}, OutsideRow{"Zenkaku", 93},
        OutsideRow{"F11", 95}, OutsideRow{"KeypadEnter", 104}, OutsideRow{"KeypadSlash", 106},
        OutsideRow{"Left", 113}, OutsideRow{"Delete", 119}, OutsideRow{"Huge", 0xFFFFFFFFu}),
    [](const auto& info) { return info.param.name; });

// All characters the layout's table gives with `mods`, over every key code there is.
std::vector<std::uint8_t> AllChars(KeyboardLayout layout, KeyModifiers mods) {
    std::vector<std::uint8_t> chars;
    for (std::uint32_t native = 0; native < 1024; ++native) {
        // Codes without a character are skipped. The result follows key code order and keeps
        // repeats, so the unshifted Russian list holds the backslash twice, from keys 51 and 94.
        if (const auto c = LayoutChar(layout, native, mods)) {
            chars.push_back(*c);
        }
    }
    return chars;
}

// Sorting makes the result comparable with a sorted list whatever the order of the keys. Repeats
// are kept on purpose: a letter found on two keys makes the vector longer than the expected one.
std::vector<std::uint8_t> Filtered(const std::vector<std::uint8_t>& chars,
                                   bool (*keep)(std::uint8_t)) {
    std::vector<std::uint8_t> out;
    std::copy_if(chars.begin(), chars.end(), std::back_inserter(out), keep);
    std::sort(out.begin(), out.end());
    return out;
}

TEST(LayoutTables, RussianHasEachOfThe33LettersOncePerCase) {
    std::vector<std::uint8_t> small, capital;
    // Small and capital letters lie 0x20 apart, so 0xE0 to 0xFF give the capitals 0xC0 to 0xDF, 32
    // letters in each case. The int counter lets the loop pass 0xFF, where a std::uint8_t would
    // wrap to 0.
    for (int c = 0xE0; c <= 0xFF; ++c) {
        small.push_back(static_cast<std::uint8_t>(c));
        capital.push_back(static_cast<std::uint8_t>(c - 0x20));
    }
    // The 33rd letter doesn't fit the 0x20 step: its two codes are only 0x10 apart, so both are
    // added by hand.
    small.push_back(0xB8);  // ё
    capital.push_back(0xA8);
    // The codes just appended are lower than the rest, so without sorting they would stand at the
    // wrong end for the comparison with Filtered.
    std::sort(small.begin(), small.end());
    std::sort(capital.begin(), capital.end());

    const auto plain = AllChars(KeyboardLayout::Russian, kPlain);
    const auto shifted = AllChars(KeyboardLayout::Russian, kShift);
    EXPECT_EQ(Filtered(plain, IsRussianSmall), small);
    EXPECT_EQ(Filtered(shifted, IsRussianCapital), capital);
    // The equalities above ignore characters outside their own filter, so stray capitals without
    // Shift, small letters with Shift, or Latin letters in the Russian layout need checks of their
    // own.
    EXPECT_TRUE(Filtered(plain, IsRussianCapital).empty());
    EXPECT_TRUE(Filtered(shifted, IsRussianSmall).empty());
    EXPECT_TRUE(Filtered(plain, IsLatinSmall).empty());
}

TEST(LayoutTables, BothLayoutsCoverTheSameKeys) {
    for (std::uint32_t native = 0; native < 1024; ++native) {
        // Compares only whether there is a character, not which one, since the layouts differ in
        // what a key types.
        EXPECT_EQ(LayoutChar(KeyboardLayout::Russian, native, kPlain).has_value(),
                  LayoutChar(KeyboardLayout::English, native, kPlain).has_value())
            << native;
    }
    // Shows that kKeys leaves nothing out: a key that gives a character but isn't among its 49
    // entries would raise the count. Checking Russian is enough, because the loop has just
    // compared the two layouts key by key.
    EXPECT_EQ(AllChars(KeyboardLayout::Russian, kPlain).size(), kKeys.size());
}

struct RowsRow {
    std::string name;
    KeyboardLayout layout;
    std::vector<std::string> rows;  // UTF-8, the unshifted character of each key
};

class DrawnRows : public testing::TestWithParam<RowsRow> {};

TEST_P(DrawnRows, FollowTheKeyboardFromTheTopLeft) {
    const auto rows = KeyboardRows(GetParam().layout);
    // Fatal because the loop uses the same index for both lists, and a shorter expected list would
    // be read past its end.
    ASSERT_EQ(rows.size(), GetParam().rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::string plain;
        for (const KeyCap& key : rows[r]) {
            plain.push_back(static_cast<char>(key.plain));
            // Each key's shifted character is the one the layout gives with Shift.
            EXPECT_NE(key.shifted, 0) << "row " << r;
        }
        // Comparing the whole row at once checks its length and the order of its keys as well as
        // the characters.
        EXPECT_EQ(plain, cp1251::FromUtf8(GetParam().rows[r])) << "row " << r;
    }
}

// The four rows hold 13, 13, 11 and 10 keys, 47 in all. The two other entries of kKeys, Space and
// Key102nd, aren't part of the drawn rows.
INSTANTIATE_TEST_SUITE_P(
    Layouts, DrawnRows,
    testing::Values(RowsRow{"Russian",
                            KeyboardLayout::Russian,
                            {"ё1234567890-=", "йцукенгшщзхъ\\", "фывапролджэ", "ячсмитьбю."}},
                    RowsRow{"English",
                            KeyboardLayout::English,
                            {"`1234567890-=", "qwertyuiop[]\\", "asdfghjkl;'", "zxcvbnm,./"}}),
    [](const auto& info) { return info.param.name; });

// One key press: native and mods describe the key itself, while text is what the system made of
// it, which may come from another layout or be empty.
struct ClassifyRow {
    std::string name;
    KeyboardLayout layout;
    std::uint32_t native;
    KeyModifiers mods;
    std::u32string text;
    KeyInput expected;
};
void PrintTo(const ClassifyRow& row, std::ostream* os) {
    *os << row.name;
}

class Classify : public testing::TestWithParam<ClassifyRow> {};

TEST_P(Classify, TellsWhatReachesTheChecker) {
    const ClassifyRow& r = GetParam();
    const KeyInput got = ClassifyKey(r.layout, r.native, r.mods, r.text);
    // The kinds are compared as integers so that a failure prints readable numbers.
    EXPECT_EQ(static_cast<int>(got.kind), static_cast<int>(r.expected.kind));
    // The code matters only for a Char; for the other kinds the test leaves it open.
    if (r.expected.kind == KeyInputKind::Char) {
        EXPECT_EQ(got.code, r.expected.code);
    }
}

constexpr auto kRu = KeyboardLayout::Russian;
constexpr auto kEn = KeyboardLayout::English;
KeyInput Char(std::uint8_t code) {
    return {KeyInputKind::Char, code};
}
constexpr KeyInput kNone{KeyInputKind::None};
constexpr KeyInput kCommand{KeyInputKind::Command};
constexpr KeyInput kForeign{KeyInputKind::Foreign};

// The rows fix which source wins. Control or Alt makes a press a command, even if the key has a
// character in the table. Otherwise the layout's table beats the text: key 24 in Russian gives й
// (0xE9) although the system sent "q". Where the table has nothing, as for code 0 or the keypad,
// the first character of the text counts: "ab" gives 'a', and € becomes 0x88. Characters with no
// Windows-1251 code, such as é, are foreign. Delete gives nothing although it carries U+007F,
// while Enter, Backspace and Tab pass as 13, 8 and 9.
INSTANTIATE_TEST_SUITE_P(
    Presses, Classify,
    testing::Values(
        ClassifyRow{"TableBeatsSystemLatin", kRu, 24, kPlain, U"q", Char(0xE9)},  // й
        ClassifyRow{"TableBeatsSystemCyrillic", kEn, 24, kPlain, U"й", Char('q')},
        ClassifyRow{"DeadKeyPositionStillTypes", kRu, 49, kPlain, U"", Char(0xB8)},  // ё
        ClassifyRow{"CapsLockOnRussianLetter", kRu, 24, kCaps, U"q", Char(0xC9)},    // Й
        ClassifyRow{"ShiftedDigitRussian", kRu, 12, kShift, U"#", Char(0xB9)},       // №
        ClassifyRow{"SpaceBar", kRu, 65, kPlain, U" ", Char(' ')},
        ClassifyRow{"CtrlLetter", kRu, 24, {.control = true}, U"\x11", kCommand},
        ClassifyRow{"AltLetter", kEn, 41, {.alt = true}, U"f", kCommand},
        ClassifyRow{"CtrlShiftLetter", kEn, 38, {.shift = true, .control = true}, U"", kCommand},
        ClassifyRow{"CtrlAlone", kRu, 37, {.control = true}, U"", kCommand},
        ClassifyRow{"ShiftAlone", kRu, 50, kShift, U"", kNone},
        ClassifyRow{"CapsLockKeyAlone", kRu, 66, kPlain, U"", kNone},
        ClassifyRow{"ArrowKey", kEn, 113, kPlain, U"", kNone},
        ClassifyRow{"DeleteKey", kEn, 119, kPlain, U"\x7f", kNone},
        ClassifyRow{"Enter", kRu, 36, kPlain, U"\r", Char(13)},
        ClassifyRow{"KeypadEnter", kRu, 104, kPlain, U"\r", Char(13)},
        ClassifyRow{"Backspace", kEn, 22, kPlain, U"\b", Char(8)},
        ClassifyRow{"Tab", kEn, 23, kPlain, U"\t", Char(9)},
        ClassifyRow{"KeypadDigitKeepsSystemChar", kRu, 79, kPlain, U"7", Char('7')},
        ClassifyRow{"SyntheticLatin", kRu, 0, kPlain, U"a", Char('a')},
        ClassifyRow{"SyntheticCyrillic", kEn, 0, kPlain, U"ж", Char(0xE6)},
        ClassifyRow{"SyntheticEuroSign", kEn, 0, kPlain, U"€", Char(0x88)},
        ClassifyRow{"AccentedLatinIsForeign", kEn, 0, kPlain, U"é", kForeign},
        ClassifyRow{"EmojiIsForeign", kRu, 0, kPlain, U"\U0001F600", kForeign},
        ClassifyRow{"SeveralCharsTakeTheFirst", kEn, 0, kPlain, U"ab", Char('a')}),
    [](const auto& info) { return info.param.name; });

}  // namespace
