/*
 * Draws random codes until the line is full, then trims it, collapses its spaces and puts the
 * cursor at the start.
 */
#include "core/charline.h"

#include "core/wordtext.h"

std::string DrawCharLine(const CharClass& chars, int width, Random& random) {
    std::string line;
    line.reserve(width);
    while (static_cast<int>(line.size()) < width) {
        // Codes 33 to 255: every printable code, "я" (255) included.
        const std::uint32_t code = random(223) + 33;
        if (chars.Contains(static_cast<std::uint8_t>(code))) {
            line.push_back(static_cast<char>(code));
        } else if (code >= 137 && code <= 140) {  // four codes outside every class: a space
            // Reached only when the class lacks the code; other misses are drawn again. Even an
            // empty class fills the line, with spaces.
            line.push_back(' ');
        }
    }
    return line;
}

void MakeCharLine(PracticeState& state, Random& random) {
    FinishCharLine(state, DrawCharLine(state.ActiveCharClass, state.LineWidth, random));
}

void FinishCharLine(PracticeState& state, std::string line) {
    // Without the unsigned cast, Cyrillic codes could count as negative and be trimmed.
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32) {
        line.pop_back();
    }
    state.CurrentLine = CollapseSpaces(line);
    state.CursorPos = 1;
}
