/*
 * Expands one 64-bit seed into four state words and scales each draw to the range asked for. Every
 * call of Next advances the state, so the same seed and the same calls give the same draws.
 */
#include "core/random.h"

#include <chrono>

namespace {

// Advances the caller's x, so the four words differ and cannot all be zero, a state Next would
// never leave.
std::uint64_t SplitMix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t Rotl(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

}  // namespace

void Random::Seed(std::uint64_t seed) {
    for (auto& word : s_) {
        word = SplitMix(seed);
    }
}

void Random::SeedFromClock() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    Seed(static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}

std::uint64_t Random::Next() {
    const std::uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
}

std::uint32_t Random::operator()(std::uint32_t n) {
    if (n == 0) {
        return 0;
    }
    // Lemire's multiply-and-reject: exactly uniform, no modulo bias.
    std::uint64_t m = (Next() >> 32) * n;
    auto low = static_cast<std::uint32_t>(m);
    if (low < n) {
        // This is 2^32 mod n: for n = 6 it is 4, so a low half of 0 to 3 is drawn again.
        const std::uint32_t threshold = static_cast<std::uint32_t>(-n) % n;
        while (low < threshold) {
            m = (Next() >> 32) * n;
            low = static_cast<std::uint32_t>(m);
        }
    }
    return static_cast<std::uint32_t>(m >> 32);
}
