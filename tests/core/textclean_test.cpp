/*
 * Compares WordCleaner with a separate model of the same rules by feeding both the same random
 * lines. Each keeps a fragment between lines, so the two run side by side over one long sequence,
 * and both the words returned and the fragment held are compared after every line.
 */
#include "core/textclean.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/random.h"
#include "core/wordtext.h"
#include "tests/core/model_cleaner.h"
#include "tests/core/test_support.h"

namespace {

using testsupport::W;

// Lines made mostly of the characters that matter to the cleaning: letters of both alphabets
// in both cases, "Ё" and "ё", hyphens and spaces, with some digits, punctuation and any byte;
// empty lines and lines longer than 255 now and then.
std::string RandomLine(Random& random) {
    // W() makes each letter one byte, so indexing by byte picks a whole letter.
    static const std::string kPieces = W("абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБЯЁ") + "abcxyzABZ";
    const std::uint32_t kind = random(20);
    if (kind == 0) {
        return {};
    }
    // One line in 20 is 250 to 309 bytes long, on both sides of 255; the usual ones have 0 to 39.
    const std::uint32_t length = kind == 1 ? 250 + random(60) : random(40);
    std::string line;
    for (std::uint32_t i = 0; i < length; ++i) {
        const std::uint32_t pick = random(16);
        if (pick < 8) {
            line += kPieces[random(static_cast<std::uint32_t>(kPieces.size()))];
        } else if (pick < 11) {
            line += '-';
        } else if (pick < 14) {
            line += ' ';
        } else if (pick < 15) {
            line += ",.!7'"[random(5)];
        } else {
            line += static_cast<char>(random(256));
        }
    }
    return line;
}

struct FilterRow {
    const char* name;
    const CharClass* filter;
    friend void PrintTo(const FilterRow& row, std::ostream* os) { *os << row.name; }
};

class CleanerAgreesWithModel : public testing::TestWithParam<FilterRow> {};

TEST_P(CleanerAgreesWithModel, OverManyLinesInARow) {
    // The fixed seed repeats the same lines on each run, so a reported line number can be
    // reproduced.
    Random random(20040);
    WordCleaner cleaner(*GetParam().filter);
    ModelCleaner model(*GetParam().filter);
    for (int n = 0; n < 20000; ++n) {
        const std::string line = RandomLine(random);
        const std::vector<std::string> expected = model.Line(line);
        const auto got = cleaner.Line(line);
        // Stops at the first difference, because a wrong fragment would carry over and make later
        // lines differ too.
        ASSERT_EQ(std::vector<std::string>(got.begin(), got.end()), expected)
            << "line " << n << ": " << cp1251::ToUtf8(line);
        ASSERT_EQ(cleaner.Fragment(), model.Fragment()) << "line " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Filters, CleanerAgreesWithModel,
                         testing::Values(FilterRow{"Russian", &RusBaseFilter},
                                         FilterRow{"English", &EngBaseFilter}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
