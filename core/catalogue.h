#pragma once
// The exercise catalogue: every exercise of the menu "Упражнения" in one table (its code, what
// it draws from in each language), how a stored code maps onto it, and the font recommendation
// that comes before an exercise is resumed. The main window's menu handlers read this table;
// the word-base builder takes the word bases' names from it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/charclass.h"
#include "core/practice.h"

enum class ExerciseKind {
    Characters,  // a line of random characters of one class
    Syllables,   // a line drawn from a syllable file; always Russian
    Words,       // a line drawn from the word base of the active language
    Course,      // the touch-typing course: words of the base or groups of its open letters
    OwnText,     // the next line of the user's own text
};

struct Exercise {
    std::uint8_t code;
    ExerciseKind kind;
    // Character exercises: the class drawn from in Russian and in English; null otherwise.
    const CharClass* russian_class;
    const CharClass* english_class;
    // Syllable and word exercises: the word-list file, relative to the program's data folder,
    // in Russian and in English; null otherwise.
    const char* russian_file;
    const char* english_file;
};

// The exercise that `code` starts (the hard letters are a character exercise of their own, the
// course draws from the word bases as the word lines do). The
// syllable codes are only ever stored values (their
// commands leave the word-line code behind), and the unknown code resumes the small letters.
const Exercise& ExerciseFor(std::uint8_t code);

// The class of character exercise `code` (0 to 4, and the hard letters, which draw from the
// small letters) in `language`; an empty class for any other code. The digits are the same in
// both languages.
const CharClass& CharClassFor(std::uint8_t code, Language language);

// The word-list file of a syllable or word exercise in `language`, relative to the data folder.
const char* ExerciseFile(const Exercise& exercise, Language language);

// The exercise code for a stored value: 0 to 8, 10, 11 and 12 as they are, anything else the
// unknown code, which resumes as the small letters.
std::uint8_t NormalizeExerciseCode(long long value);

// The font recommendation shown while the line's face is not the designed one, for the face
// in use (Windows-1251). Nothing when the face is the designed one (compared case-sensitively).
std::optional<std::string> FontRecommendation(std::string_view face);
