/*
 * Maps case by arithmetic on character codes and finds words by the step from a space to another
 * character. Texts are cut to 255 characters before they are worked on, so a position counted from
 * 1 fits one byte and 0 is free to mean none. ExtractWord gets both ends of its piece from
 * WordStart.
 */
#include "core/wordtext.h"

namespace {

constexpr char kSpace = ' ';

// "Ё" and "ё" are the capital and the small of one letter, outside the two runs of 32.
constexpr std::uint8_t kCapitalYo = 168;
constexpr std::uint8_t kSmallYo = 184;

}  // namespace

char CharToLower(char c) {
    auto code = static_cast<std::uint8_t>(c);
    // Codes 192 to 223 are the capitals "А" to "Я", each 32 below its small letter, just as in
    // Latin.
    if ((code >= 'A' && code <= 'Z') || (code >= 192 && code <= 223)) {
        return static_cast<char>(code + 32);
    }
    if (code == kCapitalYo) {
        return static_cast<char>(kSmallYo);
    }
    return c;
}

char CharToUpper(char c) {
    auto code = static_cast<std::uint8_t>(c);
    // 224 to 255 are "а" to "я"; the run ends at the top of the byte, so it needs no upper bound.
    if ((code >= 'a' && code <= 'z') || code >= 224) {
        return static_cast<char>(code - 32);
    }
    if (code == kSmallYo) {
        return static_cast<char>(kCapitalYo);
    }
    return c;
}

ShortStr LowerCaseStr(std::string_view s) {
    ShortStr out = ToShortStr(s);
    for (char& c : out) {
        c = CharToLower(c);
    }
    return out;
}

std::uint8_t WordStart(std::uint8_t start, std::uint8_t n, std::string_view s) {
    s = s.substr(0, kShortStrMax);
    if (s.empty() || n == 0 || start == 0 || start > s.size()) {
        return 0;
    }
    // The character before `start` is not examined, so a start inside a word counts its remainder
    // as the first word: "one two" from 2 gives 2 for n = 1.
    bool after_space = true;
    unsigned found = 0;
    for (std::size_t i = start; i <= s.size(); ++i) {
        const bool space = s[i - 1] == kSpace;
        // The increment must stay last, so that it runs only where a word begins.
        if (after_space && !space && ++found == n) {
            return static_cast<std::uint8_t>(i);
        }
        after_space = space;
    }
    return 0;
}

unsigned WordCount(std::string_view s) {
    s = s.substr(0, kShortStrMax);
    unsigned count = 0;
    char previous = kSpace;
    for (char c : s) {
        if (previous == kSpace && c != kSpace) {
            ++count;
        }
        previous = c;
    }
    return count;
}

ShortStr ExtractWord(std::uint8_t n, std::uint8_t count, std::string_view s) {
    s = s.substr(0, kShortStrMax);
    if (s.empty() || count == 0) {
        return {};
    }
    const std::size_t p = WordStart(1, n, s);
    if (p == 0) {
        return {};
    }
    // The piece ends before the word that follows it, which is word count + 1 when counting from
    // p. In "a bb c dd", words 2 and 3 give p = 3 and q = 8, and the result is "bb c". A count of
    // 255 has no successor in a byte, but 255 characters hold at most 128 words, so the piece runs
    // to the end.
    std::size_t q = count == 255 ? 0 : WordStart(static_cast<std::uint8_t>(p), count + 1, s);
    if (q == 0) {
        q = s.size() + 1;
    }
    std::size_t e = q - 1;
    // This stops at p at the latest, because a word begins there.
    while (s[e - 1] == kSpace) {
        --e;
    }
    return ShortStr(s.substr(p - 1, e - p + 1));
}

ShortStr TrimSpaces(std::string_view s) {
    s = s.substr(0, kShortStrMax);
    const auto first = s.find_first_not_of(kSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(kSpace);
    return ShortStr(s.substr(first, last - first + 1));
}

ShortStr CollapseSpaces(std::string_view s) {
    s = s.substr(0, kShortStrMax);
    ShortStr out;
    out.reserve(s.size());
    // Starting from a space makes leading spaces look like repeats: "  a  b " becomes "a b ".
    char previous = kSpace;
    for (char c : s) {
        if (c == kSpace && previous == kSpace) {
            continue;
        }
        out.push_back(c);
        previous = c;
    }
    return out;
}

ShortStr SetToSpaces(std::string_view s, const CharClass& chars) {
    // Characters are replaced one for one, so length and positions hold; neighbouring spaces are
    // left for CollapseSpaces to join.
    ShortStr out = ToShortStr(s);
    for (char& c : out) {
        if (chars.Contains(static_cast<std::uint8_t>(c))) {
            c = kSpace;
        }
    }
    return out;
}
