#include "core/keystroke.h"

Keystroke CheckKeystroke(PracticeState& state, std::optional<std::uint8_t> typed,
                         std::size_t shown_length) {
    if (state.CursorPos < 1 || static_cast<std::size_t>(state.CursorPos) > shown_length ||
        static_cast<std::size_t>(state.CursorPos) > state.CurrentLine.size()) {
        return Keystroke::Ignored;
    }
    char& expected = state.CurrentLine[state.CursorPos - 1];
    if (typed && static_cast<char>(*typed) == expected) {
        expected = '_';
        ++state.LetterCount;
        ++state.SpeedCount;
        ++state.CursorPos;
        // The line on screen is now the line itself.
        return static_cast<std::size_t>(state.CursorPos) > state.CurrentLine.size()
                   ? Keystroke::LineFinished
                   : Keystroke::Correct;
    }
    ++state.ErrorCount;
    ++state.LetterCount;
    if (state.SpeedCount > 0) {
        --state.SpeedCount;
    }
    return Keystroke::Wrong;
}
