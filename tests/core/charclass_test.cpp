/*
 * Pins the exact members of the nine character classes and the choice of class by exercise code
 * and language. Each class is expanded into an ascending list of codes by asking Contains about
 * all 256 byte values, then compared with a list written out in the table. A separate test keeps
 * codes with a special role out of all nine classes. The lookup tests then need only compare
 * CharClassFor's result with the right class.
 */
#include "core/charclass.h"
#include "core/catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Both ends are included, and the counter is an int: with last at 255 a byte counter would wrap to
// 0 and the loop would not end.
std::vector<int> Range(int first, int last) {
    std::vector<int> codes;
    for (int c = first; c <= last; ++c) {
        codes.push_back(c);
    }
    return codes;
}

// Lists the codes in ascending order, so the expected lists must be ascending too. The int counter
// reaches 256 and ends the loop, which a byte could not do.
std::vector<int> Members(const CharClass& c) {
    std::vector<int> codes;
    for (int code = 0; code < 256; ++code) {
        if (c.Contains(static_cast<std::uint8_t>(code))) {
            codes.push_back(code);
        }
    }
    return codes;
}

struct ClassRow {
    std::string name;
    // Points at the class itself, so the row stays small and the test reads the real object.
    const CharClass* cls;
    std::vector<int> members;
};

// Takes the first list by value, so the caller's list stays as it was while the copy grows. The
// lower range must come first to match the order Members gives, as in 65 to 90 followed by 97 to
// 122.
std::vector<int> Concat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ClassMembers : public testing::TestWithParam<ClassRow> {};

TEST_P(ClassMembers, HoldsExactlyItsMembers) {
    const ClassRow& row = GetParam();
    EXPECT_EQ(Members(*row.cls), row.members);
    // Count is checked apart from Contains, since a correct membership test does not prove a
    // correct count.
    EXPECT_EQ(row.cls->Count(), row.members.size());
}

// The two big-letter classes hold the small letters as well: RusABCbig runs from 192 to 255 and so
// includes all of RusABCsmall, 224 to 255.
INSTANTIATE_TEST_SUITE_P(
    NineClasses, ClassMembers,
    testing::Values(
        ClassRow{"RusABCsmall", &RusABCsmall, Range(224, 255)},
        ClassRow{"EngABCsmall", &EngABCsmall, Range(97, 122)},
        ClassRow{"RusABCbig", &RusABCbig, Range(192, 255)},
        ClassRow{"EngABCbig", &EngABCbig, Concat(Range(65, 90), Range(97, 122))},
        ClassRow{"RusVowels", &RusVowels, {224, 229, 232, 233, 238, 243, 251, 253, 254, 255}},
        ClassRow{"EngVowels", &EngVowels, {97, 101, 105, 106, 111, 113, 117, 121}},
        ClassRow{"Figures", &Figures, Range(48, 57)},
        ClassRow{"RusSymbols",
                 &RusSymbols,
                 {33, 34, 37, 40, 41, 42, 43, 45, 47, 58, 59, 61, 63, 92, 95, 185}},
        ClassRow{"EngSymbols", &EngSymbols, {33, 34, 35, 36, 37, 38, 40, 41, 42, 43, 45, 58,
                                             60, 61, 62, 63, 64, 91, 92, 93, 94, 95, 124}}),
    [](const auto& info) { return info.param.name; });

TEST(CharClasses, NoClassHoldsYoSpaceOrControlCodesOrTheDrawnSpaceCodes) {
    for (const CharClass* c : {&RusABCsmall, &EngABCsmall, &RusABCbig, &EngABCbig, &RusVowels,
                               &EngVowels, &Figures, &RusSymbols, &EngSymbols}) {
        for (int code = 0; code <= 32; ++code) {
            EXPECT_FALSE(c->Contains(static_cast<std::uint8_t>(code))) << code;
        }
        // 137 to 140 are the four codes drawn as spaces, and 168 and 184 are the letter Yo. A
        // class that held a space code would make a drawn space look the same as a member.
        for (int code : {137, 138, 139, 140, 168, 184}) {
            EXPECT_FALSE(c->Contains(static_cast<std::uint8_t>(code))) << code;
        }
    }
}

struct LookupRow {
    std::string name;
    std::uint8_t code;
    Language language;
    const CharClass* expected;
};

class ClassLookup : public testing::TestWithParam<LookupRow> {};

TEST_P(ClassLookup, ExerciseAndLanguageChooseTheClass) {
    // Compares the classes by value through the pointer, so CharClassFor need not return the same
    // object.
    EXPECT_EQ(CharClassFor(GetParam().code, GetParam().language), *GetParam().expected);
}

// Has to outlive the rows, because a LookupRow keeps only its address.
const CharClass kEmpty;

// Figures serve both languages with one class, code 10 shares the small letters with code 0, and
// code 8, a word exercise, gives the empty class.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, ClassLookup,
    testing::Values(LookupRow{"SmallRus", 0, Language::Russian, &RusABCsmall},
                    LookupRow{"SmallEng", 0, Language::English, &EngABCsmall},
                    LookupRow{"BigRus", 1, Language::Russian, &RusABCbig},
                    LookupRow{"BigEng", 1, Language::English, &EngABCbig},
                    LookupRow{"VowelsRus", 2, Language::Russian, &RusVowels},
                    LookupRow{"VowelsEng", 2, Language::English, &EngVowels},
                    LookupRow{"FiguresRus", 3, Language::Russian, &Figures},
                    LookupRow{"FiguresEng", 3, Language::English, &Figures},
                    LookupRow{"SymbolsRus", 4, Language::Russian, &RusSymbols},
                    LookupRow{"SymbolsEng", 4, Language::English, &EngSymbols},
                    LookupRow{"WordCodeHasNoClass", 8, Language::Russian, &kEmpty},
                    LookupRow{"HardLettersRus", 10, Language::Russian, &RusABCsmall},
                    LookupRow{"HardLettersEng", 10, Language::English, &EngABCsmall}),
    [](const auto& info) { return info.param.name; });

}  // namespace
