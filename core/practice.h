#pragma once
// The state of the running exercise: the line being typed, the position in it, the exercise,
// the class the character lines draw from, the word-list file the word lines draw from and the
// typing statistics. One instance lives in the main window; the rules that change it are free
// functions in core.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/charclass.h"
#include "core/wordfile.h"

// Exercise codes as stored in the settings file.
enum : std::uint8_t {
    kCodeABCsmall = 0,
    kCodeABCbig = 1,
    kCodeVowels = 2,
    kCodeFigures = 3,
    kCodeSymbols = 4,
    kCodeSyllablesTwo = 5,
    kCodeSyllablesCloseThree = 6,
    kCodeSyllablesOpenThree = 7,
    kCodeWordLine = 8,
    kCodeUnknown = 9,
    kCodeHardLetters = 10,  // small letters weighted by the user's recent errors
    kCodeCourse = 11,       // the touch-typing course (core/course.h)
    kCodeOwnText = 12,      // the lines of a text the user chose (core/owntext.h)
};

enum class Language { Russian, English };

// A language's place in what is kept per language, Russian first: the tables of both languages
// and the rows of the practice history.
constexpr std::size_t LanguageIndex(Language language) {
    return language == Language::Russian ? 0 : 1;
}

struct PracticeState {
    std::string CurrentLine;  // Windows-1251; typed characters replaced by '_'
    int CursorPos = 0;        // 1-based position of the next character to type; 0: no line
    std::uint8_t ExerciseCode = kCodeABCsmall;
    int LineWidth = 60;         // set from the desktop's width at start-up
    CharClass ActiveCharClass;  // empty until a character exercise is chosen
    // Keystrokes and errors since the last reset. Wide enough never to wrap in practice.
    std::uint64_t LetterCount = 0;
    std::uint64_t ErrorCount = 0;
    std::int32_t SpeedCount = 0;  // correct less wrong keystrokes of this speed period, >= 0
    bool SentenceStart = false;
    WordListFile WordFile;  // the file word lines are drawn from; closed at start
};
