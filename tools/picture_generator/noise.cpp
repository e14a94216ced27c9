/*
 * Builds seeded gradient noise on a lattice that repeats every 256 cells, and sums it in layers of
 * doubling frequency. The constructor draws a shuffled index table and 256 unit gradients from one
 * generator; at() blends the gradients at a cell's four corners, and fbm() and ridged() call it
 * once per layer. The tables do not change after construction, so a seed and a position fix the
 * value.
 */
#include "noise.h"

#include "random.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

double fade(double t) {
    return t * t * t * (t * (t * 6.0 - 15.0) + 10.0);
}

double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

} // namespace

Noise::Noise(std::uint64_t seed) {
    Random random(seed);
    std::array<std::uint8_t, 256> order{};
    for (int i = 0; i < 256; ++i)
        order[i] = static_cast<std::uint8_t>(i);
    // Fisher-Yates shuffle. Its 255 draws come before the gradient angles, so changing their
    // number or order changes every picture made from a seed.
    for (int i = 255; i > 0; --i) {
        const int j = random.below(i + 1);
        std::swap(order[i], order[j]);
    }
    // Stored twice so that perm_[a] + b, at most 255 + 255 = 510, needs no second wrap in at().
    for (int i = 0; i < 512; ++i)
        perm_[i] = order[i & 255];
    for (int i = 0; i < 256; ++i) {
        const double angle = random.range(0.0, 2.0 * std::numbers::pi);
        gradX_[i] = std::cos(angle);
        gradY_[i] = std::sin(angle);
    }
}

double Noise::at(double x, double y) const {
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    // The mask also wraps negative cells: -1 becomes 255.
    const int ix = static_cast<int>(fx) & 255;
    const int iy = static_cast<int>(fy) & 255;
    const double dx = x - fx;
    const double dy = y - fy;
    auto corner = [&](int cx, int cy, double ox, double oy) {
        const int h = perm_[perm_[(ix + cx) & 255] + ((iy + cy) & 255)];
        return gradX_[h] * ox + gradY_[h] * oy;
    };
    const double u = fade(dx);
    const double v = fade(dy);
    const double bottom = lerp(corner(0, 0, dx, dy), corner(1, 0, dx - 1.0, dy), u);
    const double top = lerp(corner(0, 1, dx, dy - 1.0), corner(1, 1, dx - 1.0, dy - 1.0), u);
    // With unit gradients the blend peaks near 0.707 at a cell's centre; the square root of 2
    // stretches that to 1.
    return lerp(bottom, top, v) * 1.41421356;
}

double Noise::fbm(double x, double y, int octaves, double footprint, double gain) const {
    double sum = 0.0;
    double norm = 0.0;
    double amplitude = 1.0;
    double frequency = 1.0;
    // Each layer is turned a little so the lattice does not line up from layer to layer.
    const double c = std::cos(0.5);
    const double s = std::sin(0.5);
    for (int i = 0; i < octaves; ++i) {
        double weight = amplitude;
        if (footprint > 0.0) {
            const double cycle = frequency * footprint; // cycles per pixel
            // Full weight up to 0.15 cycles per pixel, half at 0.25, none from 0.35. norm still
            // counts the whole amplitude, so fading lowers the contrast.
            weight *= std::clamp(1.0 - (cycle - 0.15) / 0.2, 0.0, 1.0);
        }
        sum += weight * at(x * frequency + 17.0 * i, y * frequency - 31.0 * i);
        norm += amplitude;
        const double nx = c * x - s * y;
        y = s * x + c * y;
        x = nx;
        amplitude *= gain;
        frequency *= 2.0;
    }
    // Needs at least one octave; with none this is 0 / 0.
    return sum / norm * 1.6;
}

double Noise::ridged(double x, double y, int octaves) const {
    double sum = 0.0;
    double norm = 0.0;
    double amplitude = 1.0;
    double frequency = 1.0;
    for (int i = 0; i < octaves; ++i) {
        const double n = 1.0 - std::abs(at(x * frequency + 5.3 * i, y * frequency + 1.7 * i));
        sum += amplitude * n * n;
        norm += amplitude;
        amplitude *= 0.5;
        frequency *= 2.0;
    }
    return sum / norm;
}
