#pragma once
// Lines of random characters drawn from the active character class, with single spaces
// between the groups.

#include "core/practice.h"
#include "core/random.h"

// Replaces CurrentLine with a new line and sets CursorPos to 1.
void MakeCharLine(PracticeState& state, Random& random);

// The raw draw before the line is tidied: exactly LineWidth characters. Exposed for tests of
// the draw's statistics.
std::string DrawCharLine(const CharClass& chars, int width, Random& random);

// Makes a raw draw the practice line: no space at its end, single spaces between groups.
// Sets CursorPos to 1.
void FinishCharLine(PracticeState& state, std::string raw);
