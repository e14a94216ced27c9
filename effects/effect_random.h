#pragma once
// The random effects' own generator (SplitMix64): the same seed gives the same frames on every
// platform and library version, which standard distributions do not promise.
#include <cstdint>
#include <utility>
#include <vector>

namespace pelorix::effects {

class EffectRandom {
  public:
    explicit EffectRandom(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    float unit() { return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f); }
    // Uniform in [0, n), n > 0.
    std::uint32_t below(std::uint32_t n) {
        return static_cast<std::uint32_t>(((next() >> 32) * n) >> 32);
    }

    // The positions 0..n-1 in a random order (Fisher-Yates).
    std::vector<std::uint32_t> permutation(std::uint32_t n) {
        std::vector<std::uint32_t> order(n);
        for (std::uint32_t i = 0; i < n; ++i)
            order[i] = i;
        for (std::uint32_t i = n; i > 1; --i)
            std::swap(order[i - 1], order[below(i)]);
        return order;
    }

  private:
    std::uint64_t state_;
};

} // namespace pelorix::effects
