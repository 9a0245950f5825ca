/*
 * Marks progress in the practice line itself: a match overwrites the character with '_' and steps
 * the position on, while a wrong key leaves both as they were. LineMeter turns such results and
 * their times into one line's figures.
 */
#include "core/keystroke.h"

Keystroke CheckKeystroke(PracticeState& state, std::optional<std::uint8_t> typed,
                         std::size_t shown_length) {
    // CursorPos counts from 1: position 1 is index 0, and a position equal to the length is still
    // on the last character.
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
    // Stops at zero: right, wrong, wrong from 0 gives 1, 0, 0.
    if (state.SpeedCount > 0) {
        --state.SpeedCount;
    }
    return Keystroke::Wrong;
}

void LineMeter::Key(Keystroke result, std::int64_t now_ms) {
    if (result == Keystroke::Ignored) {
        return;
    }
    if (!started_) {
        started_ = true;
        first_ms_ = now_ms;
    }
    // Wrong keys move the end time too; a single key gives 0 ms.
    last_ms_ = now_ms;
    if (result == Keystroke::Wrong) {
        ++errors_;
    }
}

LineFigures LineMeter::Figures(std::uint32_t characters) const {
    return {characters, errors_, static_cast<std::uint32_t>(started_ ? last_ms_ - first_ms_ : 0)};
}
