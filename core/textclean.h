#pragma once
// Cleaning of a source text for a word base, one line at a time: the first 255 characters of
// a line, every character of the filter set turned into a space, letters lowered, spaces
// trimmed at both ends, a fragment carried over from the line before put in front, and then
// the words of the result sorted into those that go into the base, those that are dropped and
// a trailing-hyphen fragment that waits for the next line.

#include <span>
#include <string>
#include <string_view>

#include "core/charclass.h"
#include "core/wordtext.h"

// Every code that becomes a space in a base of that language: all but the hyphen and the
// letters ("Ё" and "ё" are Russian letters).
inline constexpr CharClass RusBaseFilter =
    ~(CharClass::Range(192, 255) | CharClass::Of({'-', 168 /* Ё */, 184 /* ё */}));
inline constexpr CharClass EngBaseFilter =
    ~(CharClass::Range('A', 'Z') | CharClass::Range('a', 'z') | CharClass::Of({'-'}));

// Words shorter than this are never written.
inline constexpr std::size_t kShortestBaseWord = 3;

class WordCleaner {
  public:
    // `filter`: the codes that become spaces; it is copied.
    explicit WordCleaner(const CharClass& filter);
    // The words given out point into the cleaner.
    WordCleaner(const WordCleaner&) = delete;
    WordCleaner& operator=(const WordCleaner&) = delete;

    // Takes one source line as read (only its first 255 characters are looked at) and gives
    // the words to write, in order. An empty line gives none and leaves the carried fragment
    // waiting. The words stay valid until the next call.
    std::span<const std::string_view> Line(std::string_view line);

    // The start of a word that ended in a hyphen, waiting for the next line; empty for none.
    const std::string& Fragment() const { return fragment_; }

  private:
    static constexpr std::size_t kMaxWords = kShortStrMax / 2 + 1;

    char map_[256];  // each code as it comes out of the filter and the lowering
    std::string fragment_;
    char joined_[kShortStrMax];  // the fragment and the cleaned line
    std::string_view words_[kMaxWords];
};
