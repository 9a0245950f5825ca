#include "core/catalogue.h"

#include <iterator>

#include "core/cp1251.h"
#include "core/settings.h"

namespace {

using enum ExerciseKind;

// Indexed by code, so the rows stand in the order of the codes the settings file has always
// stored for them (CodeProcess), which is also the order of the menu's exercise items. Code 9
// was never an exercise and stays outside, as does the hard-letters exercise that came later
// with the next free code.
constexpr Exercise kExercises[] = {
    {kCodeABCsmall, Characters, &RusABCsmall, &EngABCsmall, nullptr, nullptr},
    {kCodeABCbig, Characters, &RusABCbig, &EngABCbig, nullptr, nullptr},
    {kCodeVowels, Characters, &RusVowels, &EngVowels, nullptr, nullptr},
    {kCodeFigures, Characters, &Figures, &Figures, nullptr, nullptr},
    {kCodeSymbols, Characters, &RusSymbols, &EngSymbols, nullptr, nullptr},
    {kCodeSyllablesTwo, Syllables, nullptr, nullptr, "Ex/1.dat", "Ex/1.dat"},
    {kCodeSyllablesCloseThree, Syllables, nullptr, nullptr, "Ex/2.dat", "Ex/2.dat"},
    {kCodeSyllablesOpenThree, Syllables, nullptr, nullptr, "Ex/3.dat", "Ex/3.dat"},
    {kCodeWordLine, Words, nullptr, nullptr, "Ex/BaseRus.dat", "Ex/BaseEng.dat"},
};
static_assert(std::size(kExercises) == kCodeUnknown);

// The hard letters draw from the small letters, weighted by the user's recent errors.
constexpr Exercise kHardLetters{kCodeHardLetters, Characters, &RusABCsmall,
                                &EngABCsmall,     nullptr,    nullptr};
// The course takes its words from the word bases.
constexpr Exercise kCourse{kCodeCourse, Course,           nullptr,
                           nullptr,     "Ex/BaseRus.dat", "Ex/BaseEng.dat"};

// The user's own text: which file and where in it is kept apart (core/owntextplace.h).
constexpr Exercise kOwnText{kCodeOwnText, OwnText, nullptr, nullptr, nullptr, nullptr};

}  // namespace

const Exercise& ExerciseFor(std::uint8_t code) {
    if (code == kCodeHardLetters) {
        return kHardLetters;
    }
    if (code == kCodeCourse) {
        return kCourse;
    }
    if (code == kCodeOwnText) {
        return kOwnText;
    }
    return code < std::size(kExercises) ? kExercises[code] : kExercises[kCodeABCsmall];
}

const CharClass& CharClassFor(std::uint8_t code, Language language) {
    static constexpr CharClass kNone;
    const Exercise& exercise = ExerciseFor(code);
    // A code that only resumes as another exercise (the unknown one) has no class of its own.
    if (exercise.code != code || exercise.kind != Characters) {
        return kNone;
    }
    return language == Language::Russian ? *exercise.russian_class : *exercise.english_class;
}

const char* ExerciseFile(const Exercise& exercise, Language language) {
    return language == Language::Russian ? exercise.russian_file : exercise.english_file;
}

std::uint8_t NormalizeExerciseCode(long long value) {
    if ((value >= kCodeABCsmall && value <= kCodeWordLine) || value == kCodeHardLetters ||
        value == kCodeCourse || value == kCodeOwnText) {
        return static_cast<std::uint8_t>(value);
    }
    return kCodeUnknown;
}

std::optional<std::string> FontRecommendation(std::string_view face) {
    // The designed face is the one the settings start with.
    if (face == settings::kFont.default_value) {
        return std::nullopt;
    }
    // Lines are joined with a line feed and a carriage return, in that order.
    return cp1251::FromUtf8(
               "По умолчанию, должен использоваться шрифт\n\r"
               "\"Lucida Console\". У вас используется по умолчанию на эту программу\n\r"
               "шрифт: ") +
           std::string(face) +
           cp1251::FromUtf8(
               ". Не хотите ли выбрать шрифт для\n\r"
               "использования его в программе.\n\r"
               " Вы можете выбрать шрифт"
               "в любое время, выбрав его в \"Настройки\\Выбрать шрифт...\"\n\r"
               "Я рекомендую вам выбрать \"Lucida Console\", если он конечно\n\r"
               "установлен в вашей системе. Если его нет, то выбирайте любой из\n\r"
               "предоставленных (методом тыка - какой понравиться).");
}
