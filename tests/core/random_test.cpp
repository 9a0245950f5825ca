/*
 * Checks the random numbers for range, even spread and repeatability; fixed seeds make each run
 * draw the same numbers.
 */
#include "core/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Random, ZeroGivesZero) {
    Random random(1);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(random(0), 0u);
    }
}

TEST(Random, DrawsStayBelowTheBoundAndCoverIt) {
    Random random(42);
    for (std::uint32_t n : {1u, 2u, 3u, 223u, 1000u, 10'000'000u}) {
        std::uint32_t highest = 0;
        for (int i = 0; i < 20000; ++i) {
            const std::uint32_t v = random(n);
            ASSERT_LT(v, n);
            highest = std::max(highest, v);
        }
        // For 1000 values, 20000 draws almost surely reach the highest; for ten million they
        // rarely would, so there only the bound is checked.
        if (n <= 1000) {
            EXPECT_EQ(highest, n - 1) << n;
        }
    }
}

TEST(Random, DrawsAreEvenlySpread) {
    // Chi-square over 223 cells: with 222 degrees of freedom, 300 lies far in the tail.
    Random random(2026);
    constexpr int kCells = 223;
    constexpr int kDraws = kCells * 1000;
    std::vector<int> counts(kCells);
    for (int i = 0; i < kDraws; ++i) {
        ++counts[random(kCells)];
    }
    double chi2 = 0;
    for (int c : counts) {
        // Each cell expects 1000 of the 223'000 draws; the squared distance from that is divided
        // by it.
        chi2 += (c - 1000.0) * (c - 1000.0) / 1000.0;
    }
    EXPECT_LT(chi2, 300.0);
}

TEST(Random, SeedDecidesTheSequence) {
    Random a(5), b(5), c(6);
    bool differs = false;
    for (int i = 0; i < 20; ++i) {
        const auto va = a(1000);
        EXPECT_EQ(va, b(1000));
        differs |= va != c(1000);
    }
    EXPECT_TRUE(differs);
}

}  // namespace
