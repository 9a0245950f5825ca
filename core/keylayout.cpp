#include "core/keylayout.h"

#include <array>
#include <string>
#include <string_view>

#include "core/cp1251.h"

namespace {

// X11 and Wayland key codes are the evdev codes shifted by 8.
constexpr std::uint32_t kNativeOffset = 8;

// Evdev codes of the keys that start a run of the tables below.
constexpr std::uint8_t kKey1 = 2;           // runs on to "=" (13)
constexpr std::uint8_t kKeyQ = 16;          // runs on to "]" (27)
constexpr std::uint8_t kKeyA = 30;          // runs on through "'" (40) to "`" (41)
constexpr std::uint8_t kKeyBackslash = 43;  // runs on through Z (44) to "/" (53)
constexpr std::uint8_t kKeySpace = 57;
constexpr std::uint8_t kKey102nd = 86;  // between the left Shift and Z

constexpr std::size_t kTableSize = kKey102nd + 1;

// Keys with consecutive evdev codes and their characters, unshifted and shifted, in UTF-8.
struct KeyRun {
    std::uint8_t first;
    std::string_view plain;
    std::string_view shifted;
};

constexpr std::array<KeyRun, 6> kRussianRuns = {{
    {kKey1, "1234567890-=", "!\"№;%:?*()_+"},
    {kKeyQ, "йцукенгшщзхъ", "ЙЦУКЕНГШЩЗХЪ"},
    {kKeyA, "фывапролджэё", "ФЫВАПРОЛДЖЭЁ"},
    {kKeyBackslash, "\\ячсмитьбю.", "/ЯЧСМИТЬБЮ,"},
    {kKeySpace, " ", " "},
    {kKey102nd, "\\", "/"},
}};

constexpr std::array<KeyRun, 6> kEnglishRuns = {{
    {kKey1, "1234567890-=", "!@#$%^&*()_+"},
    {kKeyQ, "qwertyuiop[]", "QWERTYUIOP{}"},
    {kKeyA, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {kKeyBackslash, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {kKeySpace, " ", " "},
    {kKey102nd, "\\", "|"},
}};

using KeyTable = std::array<KeyCap, kTableSize>;  // a plain 0: the key is not in the table

KeyTable BuildTable(const std::array<KeyRun, 6>& runs) {
    KeyTable table{};
    for (const KeyRun& run : runs) {
        const std::string plain = cp1251::FromUtf8(run.plain);
        const std::string shifted = cp1251::FromUtf8(run.shifted);
        for (std::size_t i = 0; i < plain.size() && i < shifted.size(); ++i) {
            table[run.first + i] = {static_cast<std::uint8_t>(plain[i]),
                                    static_cast<std::uint8_t>(shifted[i])};
        }
    }
    return table;
}

const KeyTable& TableOf(KeyboardLayout layout) {
    static const KeyTable russian = BuildTable(kRussianRuns);
    static const KeyTable english = BuildTable(kEnglishRuns);
    return layout == KeyboardLayout::Russian ? russian : english;
}

// The small letters, whose keys Caps Lock turns to capitals.
bool IsSmallLetter(KeyboardLayout layout, std::uint8_t code) {
    if (layout == KeyboardLayout::Russian) {
        return code >= 0xE0 || code == 0xB8;  // а..я, ё
    }
    return code >= 'a' && code <= 'z';
}

constexpr char32_t kDelete = 0x7F;

}  // namespace

std::optional<std::uint8_t> LayoutChar(KeyboardLayout layout, std::uint32_t native_scan_code,
                                       KeyModifiers mods) {
    if (native_scan_code < kNativeOffset || native_scan_code - kNativeOffset >= kTableSize) {
        return std::nullopt;
    }
    const KeyCap& key = TableOf(layout)[native_scan_code - kNativeOffset];
    if (key.plain == 0) {
        return std::nullopt;
    }
    bool shift = mods.shift;
    if (mods.caps_lock && IsSmallLetter(layout, key.plain)) {
        shift = !shift;
    }
    return shift ? key.shifted : key.plain;
}

KeyInput ClassifyKey(KeyboardLayout layout, std::uint32_t native_scan_code, KeyModifiers mods,
                     std::u32string_view system_text) {
    if (mods.control || mods.alt) {
        return {KeyInputKind::Command};
    }
    if (const auto code = LayoutChar(layout, native_scan_code, mods)) {
        return {KeyInputKind::Char, *code};
    }
    if (system_text.empty() || system_text.front() == kDelete) {
        return {KeyInputKind::None};
    }
    if (const auto code = cp1251::FromUnicode(system_text.front())) {
        return {KeyInputKind::Char, *code};
    }
    return {KeyInputKind::Foreign};
}

std::vector<std::vector<KeyCap>> KeyboardRows(KeyboardLayout layout) {
    // Evdev codes of each row: the key left of 1 (41) first, the backslash key (43) last on
    // the row of Q.
    static const std::vector<std::vector<std::uint8_t>> kRows = {
        {41, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
        {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 43},
        {30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40},
        {44, 45, 46, 47, 48, 49, 50, 51, 52, 53},
    };
    const KeyTable& table = TableOf(layout);
    std::vector<std::vector<KeyCap>> rows;
    for (const auto& codes : kRows) {
        std::vector<KeyCap>& row = rows.emplace_back();
        for (std::uint8_t code : codes) {
            row.push_back(table[code]);
        }
    }
    return rows;
}
