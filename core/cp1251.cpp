/*
 * Converts between Windows-1251 bytes and Unicode, one character at a time and for whole texts.
 * ToUnicode and FromUnicode split the code page in the same way: ASCII maps to itself, the top 64
 * bytes by a fixed offset, and the 64 between through a table. The text functions handle the UTF-8
 * or UTF-16 form and put a replacement wherever these two return nothing.
 */
#include "core/cp1251.h"

#include <array>

namespace cp1251 {
namespace {

// U+FFFF is not a character, so it can mark the gap without hiding a real entry.
constexpr char16_t kUndefined = 0xFFFF;

// Code points of the bytes 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F in order.
constexpr std::array<char16_t, 64> kUpperHalf = {
    0x0402,     0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC,     0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452,     0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    kUndefined, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0,     0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401,     0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0,     0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451,     0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

}  // namespace

std::optional<char16_t> ToUnicode(std::uint8_t byte) {
    if (byte < 0x80) {
        return byte;
    }
    if (byte >= 0xC0) {
        // Byte 0xE0 gives 0x0410 + 0x20 = 0x0430, the small "а".
        return static_cast<char16_t>(0x0410 + (byte - 0xC0));
    }
    char16_t cp = kUpperHalf[byte - 0x80];
    if (cp == kUndefined) {
        return std::nullopt;
    }
    return cp;
}

std::optional<std::uint8_t> FromUnicode(char32_t cp) {
    if (cp < 0x80) {
        return static_cast<std::uint8_t>(cp);
    }
    if (cp >= 0x0410 && cp <= 0x044F) {
        return static_cast<std::uint8_t>(0xC0 + (cp - 0x0410));
    }
    // "ё", U+0451, lies outside the run above and is found at index 56, so it becomes 0x80 + 56 =
    // 0xB8.
    for (std::size_t i = 0; i < kUpperHalf.size(); ++i) {
        if (kUpperHalf[i] != kUndefined && kUpperHalf[i] == cp) {
            return static_cast<std::uint8_t>(0x80 + i);
        }
    }
    return std::nullopt;
}

std::u16string ToUtf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        // One unit comes out for each byte, so positions in both texts agree.
        out.push_back(ToUnicode(static_cast<std::uint8_t>(c)).value_or(0xFFFD));
    }
    return out;
}

std::string FromUtf16(std::u16string_view text, char replacement) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A surrogate pair is one character outside the code page.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Steps over the second half, so the pair yields one replacement and not two.
            ++i;
            out.push_back(replacement);
            continue;
        }
        out.push_back(static_cast<char>(FromUnicode(cp).value_or(replacement)));
    }
    return out;
}

std::string FromUtf8(std::string_view text, char replacement) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<std::uint8_t>(text[i]);
        int extra = lead < 0x80             ? 0
                    : (lead & 0xE0) == 0xC0 ? 1
                    : (lead & 0xF0) == 0xE0 ? 2
                    : (lead & 0xF8) == 0xF0 ? 3
                                            : -1;
        char32_t cp = extra == 0   ? lead
                      : extra == 1 ? (lead & 0x1F)
                      : extra == 2 ? (lead & 0x0F)
                                   : (lead & 0x07);
        // The last byte of the sequence must still lie inside the text.
        bool valid = extra >= 0 && i + extra < text.size();
        for (int k = 1; valid && k <= extra; ++k) {
            auto cont = static_cast<std::uint8_t>(text[i + k]);
            if ((cont & 0xC0) != 0x80) {
                valid = false;
            } else {
                // Each further byte adds six bits: D0 90 starts as 0x10 and becomes 0x410, the
                // capital "А".
                cp = (cp << 6) | (cont & 0x3F);
            }
        }
        if (!valid) {
            out.push_back(replacement);
            // Skips just the bad byte, so reading can pick up again at the next one; a broken
            // sequence may therefore give several replacements.
            ++i;
            continue;
        }
        i += extra + 1;
        out.push_back(static_cast<char>(FromUnicode(cp).value_or(replacement)));
    }
    return out;
}

std::string ToUtf8(std::string_view bytes) {
    std::string out;
    // Two bytes each is enough for Cyrillic letters; signs such as "€" take three, and the string
    // then grows by itself.
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        char16_t cp = ToUnicode(static_cast<std::uint8_t>(c)).value_or(0xFFFD);
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace cp1251
