/*
 * Checks the lookups behind the exercise codes: which stored numbers are valid codes, which
 * exercise a code starts, and which data file that exercise reads in each language. Two tables of
 * rows drive parameterised tests, one through NormalizeExerciseCode, the other through ExerciseFor
 * and then ExerciseFile. A last plain test pins the point where two lookups differ: ExerciseFor
 * falls back to the small letters for an unknown code, while CharClassFor gives an empty class.
 */
#include "core/catalogue.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

struct NormalizeRow {
    std::string name;
    // Wider than a code, so that a value such as 256 reaches NormalizeExerciseCode whole. In a
    // byte it would already be 0 and pass for the small letters.
    long long stored;
    std::uint8_t expected;
};

class StoredCode : public testing::TestWithParam<NormalizeRow> {};

TEST_P(StoredCode, BecomesAValidCode) {
    EXPECT_EQ(NormalizeExerciseCode(GetParam().stored), GetParam().expected);
}

// The range has to be judged before the number is narrowed: 256 would become 0 and 264 would
// become 8 (264 - 256), both valid codes, yet both must give kCodeUnknown. One upper bound is not
// enough either, because 9 is unknown while 11 and 12 are valid.
INSTANTIATE_TEST_SUITE_P(Bounds, StoredCode,
                         testing::Values(NormalizeRow{"SmallLetters", 0, kCodeABCsmall},
                                         NormalizeRow{"Symbols", 4, kCodeSymbols},
                                         NormalizeRow{"FirstSyllables", 5, kCodeSyllablesTwo},
                                         NormalizeRow{"LastSyllables", 7, kCodeSyllablesOpenThree},
                                         NormalizeRow{"WordLine", 8, kCodeWordLine},
                                         NormalizeRow{"JustAboveTheWordLine", 9, kCodeUnknown},
                                         NormalizeRow{"Course", 11, kCodeCourse},
                                         NormalizeRow{"OwnText", 12, kCodeOwnText},
                                         NormalizeRow{"Thirteen", 13, kCodeUnknown},
                                         NormalizeRow{"JustBelowZero", -1, kCodeUnknown},
                                         NormalizeRow{"WrapsToZeroAsAByte", 256, kCodeUnknown},
                                         NormalizeRow{"WrapsToEightAsAByte", 264, kCodeUnknown},
                                         NormalizeRow{"Largest", LLONG_MAX, kCodeUnknown},
                                         NormalizeRow{"Smallest", LLONG_MIN, kCodeUnknown}),
                         [](const auto& info) { return info.param.name; });

struct ExerciseRow {
    std::string name;
    std::uint8_t code;
    std::uint8_t started;  // the code of the exercise that starts
    ExerciseKind kind;
    // Null in either file column means that the exercise reads no file in that language.
    const char* russian_file;
    const char* english_file;
};

class Catalogue : public testing::TestWithParam<ExerciseRow> {};

// Makes EXPECT_EQ compare file names by content; given two const char* it would compare addresses.
// Null is replaced first, because building a std::string from a null pointer is undefined.
std::string FileOrNone(const char* file) {
    return file ? file : "(none)";
}

TEST_P(Catalogue, CodeStartsItsExerciseWithItsFiles) {
    const ExerciseRow& row = GetParam();
    const Exercise& exercise = ExerciseFor(row.code);
    EXPECT_EQ(exercise.code, row.started);
    EXPECT_EQ(exercise.kind, row.kind);
    EXPECT_EQ(FileOrNone(ExerciseFile(exercise, Language::Russian)), FileOrNone(row.russian_file));
    EXPECT_EQ(FileOrNone(ExerciseFile(exercise, Language::English)), FileOrNone(row.english_file));
}

using enum ExerciseKind;

// Only in the last two rows do code and started differ: kCodeUnknown and the byte 200 both start
// kCodeABCsmall, so ExerciseFor has an answer for bytes that name no exercise.
INSTANTIATE_TEST_SUITE_P(
    EveryCode, Catalogue,
    testing::Values(
        ExerciseRow{"SmallLetters", kCodeABCsmall, kCodeABCsmall, Characters, nullptr, nullptr},
        ExerciseRow{"BigLetters", kCodeABCbig, kCodeABCbig, Characters, nullptr, nullptr},
        ExerciseRow{"Vowels", kCodeVowels, kCodeVowels, Characters, nullptr, nullptr},
        ExerciseRow{"Figures", kCodeFigures, kCodeFigures, Characters, nullptr, nullptr},
        ExerciseRow{"Symbols", kCodeSymbols, kCodeSymbols, Characters, nullptr, nullptr},
        // Syllables are Russian only: English draws from the same file.
        ExerciseRow{"OpenTwo", kCodeSyllablesTwo, kCodeSyllablesTwo, Syllables, "Ex/1.dat",
                    "Ex/1.dat"},
        ExerciseRow{"ClosedThree", kCodeSyllablesCloseThree, kCodeSyllablesCloseThree, Syllables,
                    "Ex/2.dat", "Ex/2.dat"},
        ExerciseRow{"OpenThree", kCodeSyllablesOpenThree, kCodeSyllablesOpenThree, Syllables,
                    "Ex/3.dat", "Ex/3.dat"},
        ExerciseRow{"RandomWords", kCodeWordLine, kCodeWordLine, Words, "Ex/BaseRus.dat",
                    "Ex/BaseEng.dat"},
        ExerciseRow{"Course", kCodeCourse, kCodeCourse, Course, "Ex/BaseRus.dat", "Ex/BaseEng.dat"},
        ExerciseRow{"OwnText", kCodeOwnText, kCodeOwnText, OwnText, nullptr, nullptr},
        ExerciseRow{"UnknownResumesSmallLetters", kCodeUnknown, kCodeABCsmall, Characters, nullptr,
                    nullptr},
        ExerciseRow{"AnyLargerByteResumesSmallLetters", 200, kCodeABCsmall, Characters, nullptr,
                    nullptr}),
    [](const auto& info) { return info.param.name; });

TEST(Catalogue, UnknownCodeHasNoCharacterClass) {
    // Only the resumption maps the unknown code onto the small letters; the class lookup does not.
    EXPECT_EQ(CharClassFor(kCodeUnknown, Language::Russian), CharClass());
    // Syllables and the course take their text from files, so they have no set of characters, and
    // the result equals a default CharClass, which is empty.
    EXPECT_EQ(CharClassFor(kCodeSyllablesTwo, Language::Russian), CharClass());
    EXPECT_EQ(CharClassFor(kCodeCourse, Language::English), CharClass());
}

}  // namespace
