#pragma once
// Checks one typed character against the practice line: turns a correct character into '_',
// moves the position on and counts keystrokes, errors and the speed. The result tells the
// window what happened, for its sounds, labels and next line.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/practice.h"

enum class Keystroke {
    Ignored,       // no line to type, or the position is past its end
    Correct,       // the character matched and the position moved on
    LineFinished,  // the last character of the line matched: a new line is due
    Wrong,         // counted as an error; the position stays
};

// `typed`: the Windows-1251 code, or nothing for a character the code page lacks (it matches
// nothing). `shown_length`: the length of the line on screen.
Keystroke CheckKeystroke(PracticeState& state, std::optional<std::uint8_t> typed,
                         std::size_t shown_length);

// What one finished line amounts to: its characters, the wrong keys typed in it, and the time
// from its first key to its last.
struct LineFigures {
    std::uint32_t characters = 0;
    std::uint32_t errors = 0;
    std::uint32_t milliseconds = 0;
    bool operator==(const LineFigures&) const = default;
};

// Measures the line at hand from the results of its keys: the first key that is not ignored
// starts its clock, each wrong one counts. The caller gives the time of each key and starts it
// anew with each new line.
class LineMeter {
  public:
    // One key at `now_ms` on a steady clock.
    void Key(Keystroke result, std::int64_t now_ms);
    // The figures of the line so far, `characters` long.
    LineFigures Figures(std::uint32_t characters) const;
    void Reset() { *this = LineMeter(); }

  private:
    bool started_ = false;
    std::int64_t first_ms_ = 0;
    std::int64_t last_ms_ = 0;
    std::uint32_t errors_ = 0;
};
