/*
 * Checks the contrast ratio between two colours and the muted text colour derived from it.
 * ContrastRatio is compared with known values and, for every grey, with a reference worked out
 * through std::pow. ReadableMutedText is then judged by ContrastRatio itself, so the ratio tests
 * carry the others.
 */
#include "core/contrast.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Contrast, KnownRatios) {
    // Black on white gives (1 + 0.05) / (0 + 0.05) = 21, and swapping the colours must not change
    // it.
    EXPECT_NEAR(ContrastRatio({0, 0, 0}, {255, 255, 255}), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio({255, 255, 255}, {0, 0, 0}), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio({119, 119, 119}, {255, 255, 255}), 4.48, 0.01);
    EXPECT_NEAR(ContrastRatio({10, 20, 30}, {10, 20, 30}), 1.0, 1e-9);
}

// Every grey against white, with the luminance worked out by the maths library as a reference.
TEST(Contrast, EveryGreyAgainstWhiteAsTheFormulaGives) {
    for (int v = 0; v <= 255; ++v) {
        const double c = v / 255.0;
        // The straight branch covers greys 0 to 10, since 0.03928 * 255 is about 10.02; from 11 on
        // the power curve applies.
        const double linear = c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        const auto grey = static_cast<std::uint8_t>(v);
        // A grey has three equal channels, so its luminance is the linear value itself, and
        // white's 1 + 0.05 gives the 1.05 on top.
        EXPECT_NEAR(ContrastRatio({grey, grey, grey}, {255, 255, 255}), 1.05 / (linear + 0.05),
                    1e-12)
            << "grey " << v;
    }
}

struct MutedRow {
    std::string name;
    Rgb text, background;
};

class Muted : public testing::TestWithParam<MutedRow> {};

TEST_P(Muted, IsReadableButLighterThanTheText) {
    const auto& row = GetParam();
    const Rgb muted = ReadableMutedText(row.text, row.background, 4.5);
    EXPECT_GE(ContrastRatio(muted, row.background), 4.5);
    // Muted means less contrast than the text, whichever way that lies: lighter on the light
    // themes, darker on the dark one.
    EXPECT_LT(ContrastRatio(muted, row.background), ContrastRatio(row.text, row.background));
}

INSTANTIATE_TEST_SUITE_P(Themes, Muted,
                         testing::Values(MutedRow{"LightGrey", {0, 0, 0}, {239, 239, 239}},
                                         MutedRow{"White", {0, 0, 0}, {255, 255, 255}},
                                         MutedRow{"Dark", {255, 255, 255}, {40, 40, 40}}),
                         [](const auto& info) { return info.param.name; });

TEST(Contrast, TextTooFaintStaysAsItIs) {
    // This grey on white has a ratio of only about 1.7, so no weaker colour could reach 4.5 and
    // the text colour comes back unchanged.
    const Rgb text{200, 200, 200};
    EXPECT_EQ(ReadableMutedText(text, {255, 255, 255}, 4.5), text);
}

}  // namespace
