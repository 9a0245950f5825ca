/*
 * Turns one Unicode character at a time into what the keyboard layout can type. MakePlain asks in
 * a fixed order: the space, the table, the other alphabet, and last the Windows-1251 code, which
 * must be in the layout's typeable set. Those sets and the one-character texts are built on first
 * use and stay in static storage, so what is returned remains valid.
 */
#include "core/plaintext.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "core/cp1251.h"

namespace {

// Sorted by code point, for the lookup.
constexpr PlainRow kPlainRows[] = {
    {U'\t', " "},        // tab
    {U'\v', " "},        // vertical tab
    {U'\f', " "},        // form feed
    {U'\u00A0', " "},    // no-break space
    {U'\u00AB', "\""},   // «
    {U'\u00BB', "\""},   // »
    {U'\u2009', " "},    // thin space
    {U'\u2010', "-"},    // hyphen
    {U'\u2011', "-"},    // non-breaking hyphen
    {U'\u2012', "-"},    // ‒ figure dash
    {U'\u2013', "-"},    // – en dash
    {U'\u2014', "-"},    // — em dash
    {U'\u2018', "'"},    // ‘
    {U'\u2019', "'"},    // ’
    {U'\u201C', "\""},   // “
    {U'\u201D', "\""},   // ”
    {U'\u201E', "\""},   // „
    {U'\u2026', "..."},  // …
    {U'\u202F', " "},    // narrow no-break space
    {U'\u2212', "-"},    // − minus sign
};
// MakePlain searches by halves, so a row added out of order stops the build here.
static_assert(std::ranges::is_sorted(kPlainRows, {}, &PlainRow::from));

// Accented letters count too; 0xD7 and 0xF7 are the multiplication and division signs amid them.
bool IsLatinLetter(char32_t cp) {
    return (cp >= U'A' && cp <= U'Z') || (cp >= U'a' && cp <= U'z') ||
           (cp >= 0xC0 && cp <= 0x24F && cp != 0xD7 && cp != 0xF7);
}

bool IsCyrillicLetter(char32_t cp) {
    return cp >= 0x400 && cp <= 0x52F;
}

CharClass BuildTypeable(KeyboardLayout layout) {
    CharClass chars;
    for (std::uint32_t code = 0; code < 256; ++code) {
        for (bool shift : {false, true}) {
            if (auto c = LayoutChar(layout, code, {.shift = shift})) {
                chars.Add(*c);
            }
        }
    }
    return chars;
}

// Each code as a one-character text.
const std::array<char, 256>& SingleChars() {
    // Static because MakePlain returns views into it; each view is one byte long, with no
    // terminating zero.
    static const std::array<char, 256> chars = [] {
        std::array<char, 256> c{};
        for (int i = 0; i < 256; ++i) {
            c[i] = static_cast<char>(i);
        }
        return c;
    }();
    return chars;
}

bool AllTypeable(std::string_view text, const CharClass& typeable) {
    // The cast keeps codes from 0x80 up from turning negative where char is signed.
    return std::ranges::all_of(
        text, [&](char c) { return typeable.Contains(static_cast<std::uint8_t>(c)); });
}

}  // namespace

std::span<const PlainRow> PlainTextTable() {
    return kPlainRows;
}

const CharClass& TypeableChars(KeyboardLayout layout) {
    static const CharClass russian = BuildTypeable(KeyboardLayout::Russian);
    static const CharClass english = BuildTypeable(KeyboardLayout::English);
    return layout == KeyboardLayout::Russian ? russian : english;
}

PlainChar MakePlain(char32_t code_point, KeyboardLayout layout) {
    const CharClass& typeable = TypeableChars(layout);
    if (code_point == U' ') {
        return {PlainKind::Space, {}};
    }
    const auto row = std::ranges::lower_bound(kPlainRows, code_point, {}, &PlainRow::from);
    // The search gives the first row not below the character, so an exact match is still needed:
    // U+2015 lands on the row of U+2018.
    if (row != std::end(kPlainRows) && row->from == code_point) {
        if (row->to == " ") {
            return {PlainKind::Space, {}};
        }
        // A replacement is taken whole or not at all.
        return AllTypeable(row->to, typeable) ? PlainChar{PlainKind::Text, row->to}
                                              : PlainChar{PlainKind::Dropped, {}};
    }
    // Asked before the conversion: é has no Windows-1251 code and would otherwise be Dropped on
    // the Russian layout, leaving its word in.
    if (layout == KeyboardLayout::Russian ? IsLatinLetter(code_point)
                                          : IsCyrillicLetter(code_point)) {
        return {PlainKind::Foreign, {}};
    }
    const auto byte = cp1251::FromUnicode(code_point);
    if (!byte || *byte == '\n' || *byte == '\r' || !typeable.Contains(*byte)) {
        return {PlainKind::Dropped, {}};
    }
    return {PlainKind::Text, std::string_view(&SingleChars()[*byte], 1)};
}
