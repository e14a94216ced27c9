/*
 * Paints four night and day pictures pixel by pixel in design coordinates, so a scene keeps its
 * layout at any scale. Each function works from back to front on one canvas: backdrop, then light
 * or cloud, then whatever stands in front. Shapes come from Noise and scattered objects from
 * Random, both seeded from the caller's seed, often with a small offset to keep the streams apart.
 * The order of layers matters, because later steps blend over, add to or mirror what is already
 * there.
 */
#include "scenes.h"

#include "random.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Soft highlights: light adds up without clipping to a flat white.
void ToneMap(Canvas& canvas, double exposure) {
    // Each channel becomes 1 - exp(-v * exposure): 0 stays 0, 1 becomes about 0.74 at an exposure
    // of 1.35, and brighter sums approach 1 ever more slowly.
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            Rgb& p = canvas.at(x, y);
            p = {1.0 - std::exp(-p.r * exposure), 1.0 - std::exp(-p.g * exposure),
                 1.0 - std::exp(-p.b * exposure)};
        }
}

} // namespace

Canvas PaintCloudSky(std::uint64_t seed, double scale) {
    Canvas canvas(PictureWidth, PictureHeight, scale);
    const double k = canvas.scale();
    const Noise noise(seed);
    const int horizon = 392;
    const Gradient sky{
        {0.0, hex(0x2a5a9a)}, {0.5, hex(0x5f95cc)}, {0.85, hex(0xa9c9e2)}, {1.0, hex(0xdde8ee)}};
    // The ramp runs over the full height and not just to the horizon, so row 392 sits at about
    // 0.82 of it and the palest stop is reached only at the bottom edge, behind the grass.
    PaintSkyRamp(canvas, PictureHeight, sky);
    const double sunX = 500.0;
    const double sunY = 70.0;
    canvas.addGlow(sunX, sunY, 150.0, hex(0xfff0d0) * 0.25);
    canvas.addGlow(sunX, sunY, 24.0, hex(0xffffff) * 0.6);

    // A layer of cloud seen from below: rows nearer the horizon look further away.
    for (int py = 0; py < canvas.pixel(horizon); ++py) {
        const double y = canvas.design(py);
        // Distance to the cloud layer along this row's line of sight: about 0.38 at the top and 50
        // at row 391. The added 2 keeps the divisor above zero at the horizon.
        const double t = 150.0 / (horizon - y + 2.0);
        // How far the noise position moves per output pixel: t / 320 sideways, and about t * t /
        // 150 down the rows, the slope of t. The larger one wins, so the squeezed rows near the
        // horizon blur. Dividing by k turns design pixels into canvas pixels.
        const double footprint = std::max(t / 320.0, t * t / 150.0) / k;
        const double haze = smoothstep(0.55, 1.0, y / horizon);
        for (int px = 0; px < canvas.width(); ++px) {
            const double x = canvas.design(px);
            const double u = (x - 320.0) * t / 320.0 + 3.0;
            const double v = t * 1.3 + 1.0;
            // Two coarse noise fields push the lookup position about before the fine one is read,
            // which gives curled, billowing edges. The offsets 40 and 9 keep the two fields from
            // being the same.
            auto density = [&](double du, double dv) {
                const double wu = noise.fbm(u * 0.6 + du, v * 0.6 + dv + 40.0, 3, footprint * 0.6);
                const double wv = noise.fbm(u * 0.6 + du + 9.0, v * 0.6 + dv, 3, footprint * 0.6);
                return noise.fbm(u * 1.1 + du + 0.5 * wu, v * 1.1 + dv + 0.5 * wv, 6, footprint);
            };
            const double d = density(0.0, 0.0);
            // Nothing is drawn at a density of -0.05 or less, and skipping those pixels early
            // saves the second density lookup.
            const double cover = smoothstep(-0.05, 0.55, d);
            if (cover <= 0.0)
                continue;
            // Lit where the cloud thins towards the sun, shaded where it thickens.
            const double toward = density(0.06 * (sunX - x) / 320.0, -0.06);
            // Equal densities give 0.55. A density lower by 0.15 on the sun's side gives 1.0, and
            // one higher by 0.15 gives 0.1.
            const double lit = clamp01(0.55 + (d - toward) * 3.0);
            const Rgb shade = mix(hex(0x7c8aa8), hex(0xb5c0d2), haze);
            const Rgb bright = hex(0xfffbf2);
            Rgb c = mix(shade, bright, lit);
            c = mix(c, hex(0xe4ecf0), haze * 0.7);
            // Haze thins the cloud as well as paling it, down to 40 percent of its cover at the
            // horizon.
            canvas.blend(px, py, c, cover * (1.0 - 0.6 * haze));
        }
    }
    // Faraway hills under the clouds.
    FillRidge(canvas, noise, 71.0, horizon + 30.0, 70.0, 220.0, hex(0x7d95b0), hex(0xcad8e2));
    // The meadow's edge is worked out once per column. Filling starts a pixel above it so that
    // past() can soften the row the edge crosses.
    for (int px = 0; px < canvas.width(); ++px) {
        const double x = canvas.design(px);
        const double top = 436.0 + 26.0 * noise.fbm(x / 320.0 + 6.0, 2.0, 3) - 0.05 * x;
        for (int py = int(canvas.toPixels(top)) - 1; py < canvas.height(); ++py) {
            const double y = canvas.design(py);
            const double below = y - top;
            const double patch = noise.fbm(x / 60.0, y / 18.0 + 30.0, 4);
            Rgb grass = mix(hex(0x7fa35a), hex(0x3f6a3a), smoothstep(0.0, 40.0, below));
            grass = grass * (0.93 + 0.1 * patch);
            canvas.blend(px, py, grass, canvas.past(y, top));
        }
    }
    return canvas;
}

// The lights gather on a canvas of their own and are laid over the sky in one step. The hills and
// then the reflection follow, so the lake mirrors both; the bank and pines come last and so stay
// out of the mirror image.
Canvas PaintAurora(std::uint64_t seed, double scale) {
    Canvas canvas(PictureWidth, PictureHeight, scale);
    const Noise noise(seed);
    const int horizon = 372;
    const Gradient sky{{0.0, hex(0x02040c)}, {0.6, hex(0x061525)}, {1.0, hex(0x0c2b38)}};
    PaintSkyRamp(canvas, PictureHeight, sky);
    ScatterStars(canvas, seed + 5, 420, horizon);

    // Two curtains of light: a sharp lower hem, rays fading upwards, folds drifting sideways.
    Canvas light(PictureWidth, PictureHeight, scale);
    for (int k = 0; k < 2; ++k) {
        // The main curtain low and bright, a fainter one higher up behind it.
        const double base = k == 0 ? 275.0 : 185.0;
        const double strength = k == 0 ? 0.95 : 0.45;
        for (int py = 0; py < canvas.pixel(horizon); ++py) {
            const double y = canvas.design(py);
            for (int px = 0; px < canvas.width(); ++px) {
                const double x = canvas.design(px);
                // The sideways shift is applied before the hem and the rays are looked up, so both
                // bend along the same folds.
                const double fold = 60.0 * noise.fbm(x / 260.0 + 7.0 * k, y / 380.0, 3);
                const double xs = x + fold;
                const double hem = base + 55.0 * noise.fbm(xs / 300.0 + 3.0 * k, 1.5 * k, 3);
                // Positive above the hem, since y grows downwards. Both branches below give 1 at
                // the hem (0.7 + 0.3 on the lower side), so no seam shows where they meet.
                const double above = hem - y;
                // Under the hem the light spills softly towards the horizon.
                double glow = above > 0 ? std::exp(-above / (75.0 + 30.0 * k))
                                        : 0.7 * std::exp(-(above * above) / 50.0) +
                                              0.3 * std::exp(above / 70.0);
                // The noise changes about 27 times faster across than down, which draws it out
                // into narrow upright rays.
                const double rays = 0.55 + 0.45 * noise.fbm(xs / 11.0, y / 300.0 + k, 2);
                // A very broad noise that dims whole stretches of the curtain, so it does not run
                // evenly from side to side.
                const double envelope = smoothstep(-0.35, 0.35, noise.fbm(xs / 340.0, 5.0 + k, 2));
                const double edge = std::exp(-(above * above) / 300.0);
                glow *= rays * envelope * strength * (1.0 + 0.5 * edge);
                // Green up to 30 design pixels above the hem, turning fully violet by 170.
                Rgb colour = mix(hex(0x35ff9a), hex(0x9a4cff), smoothstep(30.0, 170.0, above));
                colour = mix(colour, hex(0xa0ffd0), 0.35 * edge); // the bright lower hem
                light.at(px, py) += colour * glow;
            }
        }
    }
    for (int py = 0; py < canvas.pixel(horizon); ++py)
        for (int px = 0; px < canvas.width(); ++px) {
            const Rgb l = light.at(px, py);
            canvas.at(px, py) = screen(canvas.at(px, py), l * 0.75);
        }

    // Far hills, a still lake that holds the lights, a snowy bank with pines in front.
    FillRidge(canvas, noise, 91.0, horizon + 2.0, 16.0, 150.0, hex(0x0b1822), hex(0x15343a));
    ReflectInWater(canvas, noise, horizon, hex(0x03080e), 0.7);
    Random random(seed + 6);
    // Used for both the snow and the pines, so the trees follow the same edge that is drawn.
    auto bank = [&](double x) { return 410.0 + 20.0 * noise.fbm(x / 180.0, 40.0, 3) - 0.02 * x; };
    for (int px = 0; px < canvas.width(); ++px) {
        const double x = canvas.design(px);
        const double edge = bank(x);
        for (int py = int(canvas.toPixels(edge)) - 1; py < canvas.height(); ++py) {
            const double y = canvas.design(py);
            const double below = y - edge;
            const double n = noise.fbm(x / 90.0, y / 30.0 + 60.0, 4);
            Rgb snow = mix(hex(0x3f5f6a), hex(0x1c2d38), smoothstep(0.0, 70.0, below));
            // A green cast from the aurora, strongest at the bank's edge and gone 50 design pixels
            // below it.
            snow = snow + hex(0x1d5a45) * (0.25 * (1.0 - smoothstep(0.0, 50.0, below)));
            snow = snow * (0.9 + 0.12 * n);
            canvas.blend(px, py, snow, canvas.past(y, edge));
        }
    }
    const double pines[][2] = {{18, 150}, {44, 118},  {70, 96},   {92, 74}, {520, 66},
                               {548, 92}, {578, 130}, {612, 112}, {634, 84}};
    for (const auto& pine : pines) {
        const double x = pine[0] + random.range(-3.0, 3.0);
        // The foot is sunk 6 design pixels below the edge so that no gap shows where the bank
        // slopes.
        DrawPine(canvas, x, bank(x) + 6.0, pine[1], hex(0x03070b));
    }
    return canvas;
}

Canvas PaintNebula(std::uint64_t seed, double scale) {
    Canvas canvas(PictureWidth, PictureHeight, scale);
    const double k = canvas.scale();
    const Noise noise(seed);
    // A second noise from another seed, so the colour regions do not follow the shapes of the gas.
    const Noise tint(seed + 11);
    for (int py = 0; py < canvas.height(); ++py) {
        const double y = canvas.design(py);
        for (int px = 0; px < canvas.width(); ++px) {
            const double x = canvas.design(px);
            const double u = x / 230.0;
            const double v = y / 230.0;
            const double wu = noise.fbm(u + 4.0, v, 4);
            const double wv = noise.fbm(u, v + 8.0, 4);
            // One canvas pixel is 1 / (230 k) noise units. At k = 1 the seventh layer has 64 / 230
            // = 0.28 cycles per pixel and keeps about 0.36 of its weight; at k = 4.5 it keeps all
            // of it.
            const double gas = noise.fbm(u + 0.9 * wu, v + 0.9 * wv, 7, 1.0 / 230.0 / k);
            const double dust = noise.fbm(u * 1.7 + 20.0, v * 1.7, 6, 1.0 / 130.0 / k);
            const double hue = tint.fbm(u * 0.7, v * 0.7, 3);
            // A diagonal river of gas across the frame.
            const double band = std::exp(-std::pow((y - 0.45 * x - 100.0) / 170.0, 2.0));
            // band is 1 along the line y = 0.45 x + 100 and about 0.37 at 170 design pixels above
            // or below it. Far from it the gas still keeps 35 percent of its density.
            double density = smoothstep(-0.5, 0.9, gas) * (0.35 + 0.65 * band);
            density = std::pow(density, 1.45);
            Rgb colour = mix(hex(0xb03a7a), hex(0x2a9fb2), smoothstep(-0.45, 0.45, hue));
            colour = mix(colour, hex(0xf5b46a), smoothstep(0.55, 0.95, density));
            Rgb p = hex(0x03040b) + colour * (1.4 * density);
            // Dust takes away up to three quarters of the light, but only in step with band, so
            // the dark lanes stay in the bright river.
            p = p * (1.0 - 0.75 * smoothstep(0.05, 0.6, dust) * band);
            canvas.at(px, py) = p;
        }
    }
    // Young stars lighting the gas from within.
    canvas.addGlow(236.0, 196.0, 60.0, hex(0x6fd0e0) * 0.10);
    canvas.addGlow(470.0, 360.0, 70.0, hex(0xff7ab0) * 0.08);
    ScatterStars(canvas, seed + 12, 900, PictureHeight);
    Random random(seed + 13);
    for (int i = 0; i < 10; ++i) {
        const double x = random.range(20.0, 620.0);
        const double y = random.range(20.0, 460.0);
        // Stars 0, 3, 6 and 9 are warm and the other six bluish. Each is three glows on one
        // centre: a tight core, a halo and a faint wide bloom.
        const Rgb tintColour = i % 3 == 0 ? hex(0xffe2c0) : hex(0xd8e6ff);
        canvas.addGlow(x, y, 1.1, tintColour * 0.9);
        canvas.addGlow(x, y, 6.0, tintColour * 0.10);
        canvas.addGlow(x, y, 18.0, tintColour * 0.03);
    }
    return canvas;
}

// Everything after the backdrop is added as light, so overlaps may pass 1 until the tone curve at
// the end brings them back.
Canvas PaintLightRibbons(std::uint64_t seed, double scale) {
    Canvas canvas(PictureWidth, PictureHeight, scale);
    const double k = canvas.scale();
    Random random(seed);
    for (int py = 0; py < canvas.height(); ++py)
        for (int px = 0; px < canvas.width(); ++px) {
            const double x = canvas.design(px);
            const double y = canvas.design(py);
            const double t = y / PictureHeight;
            const double r = std::hypot(x - 320.0, y - 260.0) / 420.0;
            canvas.at(px, py) = mix(hex(0x1a0c26), hex(0x07040c), clamp01(0.4 * t + 0.8 * r)) * 1.0;
        }
    // Out-of-focus lights: large, soft and faint at the back, smaller and clearer in front.
    const Rgb tones[] = {hex(0xffc46a), hex(0xff9a5c), hex(0xff7fa6), hex(0x9a86ff), hex(0x6ad6dc)};
    for (int i = 0; i < 46; ++i) {
        // Each draw has its own statement, which fixes their order; C++ leaves the order of
        // function arguments open, and another order would give another picture for the same seed.
        const double cx = random.range(-20.0, 660.0);
        const double cy = random.range(-20.0, 500.0);
        const double depth = random.uniform(); // 0 near, 1 far
        // Between 10 and 18 for the nearest lights, and 44 to 52 for the farthest.
        const double radius = 10.0 + 34.0 * depth + random.range(0.0, 8.0);
        // The edge is at least a pixel of the canvas soft, however sharp the design.
        const double soft = std::max(1.0 / k, 1.0 + radius * (0.05 + 0.25 * depth) - 1.0 + 1.0 / k);
        // Near lights get 0.18 to 0.30, far ones 0.06 to 0.10, so the big discs do not drown the
        // small ones.
        const double alpha = (0.30 - 0.20 * depth) * random.range(0.6, 1.0);
        const Rgb colour = tones[random.below(5)];
        // The disc ends at radius + soft, so this box holds all of it. Centres may lie 20 design
        // pixels outside the picture, hence the clamping to the canvas.
        const double reach = radius + 2.0 * soft;
        const int top = std::max(0, int(canvas.toPixels(cy - reach)));
        const int bottom = std::min(canvas.height(), int(canvas.toPixels(cy + reach)));
        const int left = std::max(0, int(canvas.toPixels(cx - reach)));
        const int right = std::min(canvas.width(), int(canvas.toPixels(cx + reach)));
        for (int py = top; py < bottom; ++py)
            for (int px = left; px < right; ++px) {
                const double r =
                    std::hypot(canvas.design(px) + 0.5 - cx, canvas.design(py) + 0.5 - cy);
                // The larger edge comes first, so the value falls from 1 inside to 0 outside.
                const double disc = smoothstep(radius + soft, radius - soft, r);
                const double rim = 1.0 + 0.3 * smoothstep(radius * 0.5, radius, r);
                canvas.at(px, py) += colour * (alpha * disc * rim);
            }
    }
    // Ribbons of light sweeping across: a bright thin core in a wide soft glow.
    struct Ribbon {
        // The centre line is y plus two sine waves, each with an amplitude, a frequency in radians
        // per design pixel and a phase; width scales the core, and the colour runs from left to
        // right.
        double y, a1, f1, p1, a2, f2, p2, width;
        Rgb from, to;
    };
    const Ribbon ribbons[] = {
        {250.0, 70.0, 0.0095, 0.4, 25.0, 0.021, 1.3, 3.0, hex(0xffd27a), hex(0xff6f9a)},
        {265.0, 55.0, 0.0110, 2.2, 30.0, 0.017, 0.2, 2.2, hex(0xff9a6a), hex(0xa37bff)},
        {230.0, 85.0, 0.0080, 4.1, 20.0, 0.026, 2.8, 1.6, hex(0x7ad8e0), hex(0xffc46a)},
    };
    for (const Ribbon& ribbon : ribbons) {
        for (int px = 0; px < canvas.width(); ++px) {
            const double x = canvas.design(px);
            const double cy = ribbon.y + ribbon.a1 * std::sin(x * ribbon.f1 + ribbon.p1) +
                              ribbon.a2 * std::sin(x * ribbon.f2 + ribbon.p2);
            // The width swings between 0.3 and 1.3 times its base, 0.9 to 3.9 for the first
            // ribbon; the floor of 1.3 keeps the thin parts from breaking up.
            const double w =
                std::max(1.3, ribbon.width * (0.8 + 0.5 * std::sin(x * 0.006 + ribbon.p2)));
            const Rgb colour = mix(ribbon.from, ribbon.to, x / 640.0);
            for (int py = 0; py < canvas.height(); ++py) {
                const double dy = canvas.design(py) + 0.5 - cy;
                const double core = std::exp(-(dy * dy) / (2.0 * w * w));
                // The halo has a fixed spread of 30 design pixels, however thin the core becomes.
                const double halo = std::exp(-(dy * dy) / (2.0 * 900.0));
                canvas.at(px, py) += colour * (1.0 * core + 0.15 * halo);
            }
        }
    }
    // Must come after all light is added: the curve is not linear, so mapping the parts separately
    // would give a different sum.
    ToneMap(canvas, 1.35);
    return canvas;
}
