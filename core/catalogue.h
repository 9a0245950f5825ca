#pragma once
// The exercise catalogue's rules: which character class an exercise draws from in each
// language. Running the exercises (menu commands, lines, statistics) is the main window's.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/charclass.h"
#include "core/practice.h"

// The class of character exercise `code` (0 to 4, and the hard letters, which draw from the
// small letters) in `language`; an empty class for any other code. The digits are the same in both
// languages.
const CharClass& CharClassFor(std::uint8_t code, Language language);

// The exercise code for a stored value: 0 to 8 and 10 as they are, anything else the unknown code,
// which resumes as the small letters.
std::uint8_t NormalizeExerciseCode(long long value);

// The font recommendation shown while the line's face is not the designed one, for the face
// in use (Windows-1251). Nothing when the face is the designed one (compared case-sensitively).
std::optional<std::string> FontRecommendation(std::string_view face);
