#include "core/contrast.h"

#include <algorithm>

namespace {

// x to the power 2.4 for x in (0, 1], as x squared times the fifth root of x squared. Newton's
// steps from 1 come down to the root without overshooting; plain arithmetic keeps the maths
// library's code out of the start-up.
double PowerTwoPointFour(double x) {
    const double square = x * x;
    double root = 1.0;
    for (int step = 0; step < 64; ++step) {
        const double fourth = root * root * root * root;
        const double next = root - (fourth * root - square) / (5 * fourth);
        if (next >= root) {
            break;
        }
        root = next;
    }
    return square * root;
}

double Linear(std::uint8_t channel) {
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : PowerTwoPointFour((c + 0.055) / 1.055);
}

double Luminance(Rgb c) {
    return 0.2126 * Linear(c.r) + 0.7152 * Linear(c.g) + 0.0722 * Linear(c.b);
}

Rgb Mix(Rgb from, Rgb to, int step, int steps) {
    auto mix = [&](std::uint8_t a, std::uint8_t b) {
        return static_cast<std::uint8_t>(a + (static_cast<int>(b) - a) * step / steps);
    };
    return {mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b)};
}

}  // namespace

double ContrastRatio(Rgb a, Rgb b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgb ReadableMutedText(Rgb text, Rgb background, double min_ratio) {
    constexpr int kSteps = 256;
    for (int step = 1; step <= kSteps; ++step) {
        const Rgb candidate = Mix(background, text, step, kSteps);
        if (ContrastRatio(candidate, background) >= min_ratio) {
            return candidate;
        }
    }
    return text;
}
