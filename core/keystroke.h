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
