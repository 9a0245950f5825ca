#pragma once
// Colour contrast as the accessibility guidelines measure it, and the grey that keeps a greyed
// text readable on its background.

#include <cstdint>

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// The contrast ratio of two colours, 1 to 21.
double ContrastRatio(Rgb a, Rgb b);

// The colour closest to `background` on the way from `background` to `text` whose contrast
// with the background is at least `min_ratio`; `text` itself when even it falls short.
Rgb ReadableMutedText(Rgb text, Rgb background, double min_ratio);
