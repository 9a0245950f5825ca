/*
 * Checks how FitToDesktop picks between two window sizes from a desktop's left coordinate and
 * width, with the edit field starting at 0 in both.
 */
#include "core/screenfit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FitRow {
    std::string name;
    int left, width;
    int window_width, edit_width, line_width;
};

class FitToDesktopTable : public testing::TestWithParam<FitRow> {};

TEST_P(FitToDesktopTable, RightEdgeChoosesTheForm) {
    const FitRow& row = GetParam();
    const ScreenFit fit = FitToDesktop(row.left, row.width);
    EXPECT_EQ(fit.window_width, row.window_width);
    EXPECT_EQ(fit.edit_left, 0);
    EXPECT_EQ(fit.edit_width, row.edit_width);
    EXPECT_EQ(fit.line_width, row.line_width);
}

// The sum of left and width decides, not the width alone: 24 + 1000 = 1024 gives the wide form,
// while -800 + 1600 = 800 gives the narrow one although that desktop is 1600 across.
INSTANTIATE_TEST_SUITE_P(
    Desktops, FitToDesktopTable,
    testing::Values(FitRow{"Vga640", 0, 640, 800, 792, 60}, FitRow{"Svga800", 0, 800, 800, 792, 60},
                    FitRow{"Edge1023", 0, 1023, 800, 792, 60},
                    FitRow{"Edge1024", 0, 1024, 1024, 1016, 78},
                    FitRow{"FullHd", 0, 1920, 1024, 1016, 78},
                    FitRow{"TwoNarrowScreensSideBySide", 0, 1600, 1024, 1016, 78},
                    FitRow{"ShiftedOriginReachesEdge", 24, 1000, 1024, 1016, 78},
                    FitRow{"LeftScreenAtNegativeX", -800, 1600, 800, 792, 60}),
    [](const auto& info) { return info.param.name; });

}  // namespace
