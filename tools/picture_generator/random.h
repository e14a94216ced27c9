#pragma once

#include "effects/effect_random.h"

#include <cstdint>

// The effects' own seeded generator, with the ranges the pictures draw from: the standard
// library's distributions differ between library versions, and the pictures must come out the
// same for the same seed.
class Random {
  public:
    explicit Random(std::uint64_t seed) : source_(seed) {}

    std::uint64_t next() { return source_.next(); }

    // Uniform in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }

    double range(double low, double high) { return low + (high - low) * uniform(); }

    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

  private:
    pelorix::effects::EffectRandom source_;
};
