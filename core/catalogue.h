#pragma once
// The exercise catalogue's rules: which character class an exercise draws from in each
// language. Running the exercises (menu commands, lines, statistics) is the main window's.

#include <cstdint>

#include "core/charclass.h"
#include "core/practice.h"

// The class of character exercise `code` (0 to 4) in `language`; an empty class for any other
// code. The digits are the same in both languages.
const CharClass& CharClassFor(std::uint8_t code, Language language);
