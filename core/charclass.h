/*
 * Membership is a bitmap of 256 bits, so a lookup costs a shift and a mask however large the class
 * is. Sets grow code by code from an empty one or are combined word by word; the operators return
 * new sets and only Add changes one in place. Everything is constexpr, which lets the fixed
 * classes be constants.
 */
#pragma once
// A set of Windows-1251 codes, bit n standing for code n, and the nine fixed classes the
// character exercises draw from. Which class an exercise takes is in core/catalogue.h.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

class CharClass {
  public:
    constexpr CharClass() = default;

    static constexpr CharClass Range(std::uint8_t first, std::uint8_t last) {
        CharClass c;
        // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never pass a
        // last of 255. A first above last gives an empty set.
        for (int code = first; code <= last; ++code) {
            c.Add(static_cast<std::uint8_t>(code));
        }
        return c;
    }
    static constexpr CharClass Of(std::initializer_list<std::uint8_t> codes) {
        CharClass c;
        for (auto code : codes) {
            c.Add(code);
        }
        return c;
    }
    static constexpr CharClass All() { return Range(0, 255); }

    // The top two bits of the code pick the word, the low six the bit: 224 goes to word 3, bit 32.
    constexpr void Add(std::uint8_t code) { words_[code >> 6] |= std::uint64_t{1} << (code & 63); }
    constexpr bool Contains(std::uint8_t code) const {
        return (words_[code >> 6] >> (code & 63)) & 1;
    }
    constexpr std::size_t Count() const {
        std::size_t n = 0;
        for (auto w : words_) {
            // Each round clears the lowest set bit of the copy w, so the loop runs once per
            // member.
            for (; w != 0; w &= w - 1) {
                ++n;
            }
        }
        return n;
    }

    constexpr CharClass operator|(const CharClass& other) const {
        CharClass c;
        for (std::size_t i = 0; i < words_.size(); ++i) {
            c.words_[i] = words_[i] | other.words_[i];
        }
        return c;
    }
    constexpr CharClass operator~() const {
        CharClass c;
        for (std::size_t i = 0; i < words_.size(); ++i) {
            c.words_[i] = ~words_[i];
        }
        return c;
    }
    constexpr bool operator==(const CharClass&) const = default;

  private:
    std::array<std::uint64_t, 4> words_{};
};

// The classes of the character exercises.
inline constexpr CharClass RusABCsmall = CharClass::Range(224, 255);
inline constexpr CharClass EngABCsmall = CharClass::Range('a', 'z');
// Holds both cases: capitals are 192 to 223, small letters 224 to 255.
inline constexpr CharClass RusABCbig = CharClass::Range(192, 255);
inline constexpr CharClass EngABCbig = CharClass::Range('A', 'Z') | CharClass::Range('a', 'z');
inline constexpr CharClass RusVowels =
    CharClass::Of({224, 229, 232, 233, 238, 243, 251, 253, 254, 255});
inline constexpr CharClass EngVowels = CharClass::Of({'a', 'e', 'i', 'j', 'o', 'q', 'u', 'y'});
inline constexpr CharClass Figures = CharClass::Range('0', '9');
inline constexpr CharClass RusSymbols = CharClass::Of(
    {'!', '"', '%', '(', ')', '*', '+', '-', '/', ':', ';', '=', '?', '\\', '_', 185 /* № */});
inline constexpr CharClass EngSymbols =
    CharClass::Of({'!', '"', '#', '$', '%', '&', '(',  ')', '*', '+', '-', ':',
                   '<', '=', '>', '?', '@', '[', '\\', ']', '^', '_', '|'});
