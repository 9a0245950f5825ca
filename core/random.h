#pragma once
// The program's one pseudo-random generator: uniform integer draws (xoshiro256**). The main
// window seeds it once from the clock; tests seed it themselves. Nothing else seeds it.

#include <array>
#include <cstdint>

class Random {
  public:
    explicit Random(std::uint64_t seed = 0) { Seed(seed); }

    void Seed(std::uint64_t seed);
    void SeedFromClock();

    // A draw uniform over 0 .. n - 1; 0 when n is 0.
    std::uint32_t operator()(std::uint32_t n);

  private:
    std::uint64_t Next();
    std::array<std::uint64_t, 4> s_{};
};
