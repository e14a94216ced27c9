#pragma once

#include <array>
#include <cstdint>

// Smooth gradient noise and its fractal sums, the raw material of skies, hills and water.
class Noise {
  public:
    explicit Noise(std::uint64_t seed);

    // Gradient noise, roughly in [-1, 1], smooth everywhere.
    double at(double x, double y) const;

    // Fractal sum of `octaves` layers, normalised to roughly [-1, 1]. `footprint` is the size of
    // one output pixel in noise units: layers finer than about two pixels fade out, so distant
    // (perspective-shrunk) texture blurs instead of turning into glittering noise.
    double fbm(double x, double y, int octaves, double footprint = 0.0, double gain = 0.5) const;

    // Sharp crests where the noise crosses zero, for mountain ridges; in [0, 1].
    double ridged(double x, double y, int octaves) const;

  private:
    std::array<std::uint8_t, 512> perm_{};
    std::array<double, 256> gradX_{};
    std::array<double, 256> gradY_{};
};
