/*
 * Paints three landscapes, each on a new canvas and from back to front: sky first, then sun, stars
 * or clouds, then land or water over them. Layouts are in design pixels while the loops walk
 * canvas pixels and convert between the two, so one layout serves different scales. Order matters,
 * because water samples what is already painted above the horizon and later layers cover earlier
 * ones. Noise and random numbers come from the seed, so the same seed and scale repeat a picture.
 */
#include "scenes.h"

#include "random.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Overwrites whole rows from the top down to the horizon, so it has to run before anything else is
// painted there. The ramp position goes from 0 at the top to just under 1 at the horizon; passing
// the picture height as horizon fills the canvas.
void PaintSkyRamp(Canvas& canvas, int horizon, const Gradient& ramp) {
    for (int py = 0; py < std::min(canvas.pixel(horizon), canvas.height()); ++py) {
        const Rgb c = ramp.at(canvas.design(py) / double(horizon));
        for (int px = 0; px < canvas.width(); ++px)
            canvas.at(px, py) = c;
    }
}

// Each star takes its random numbers in a fixed order (x, y, brightness, hue), so adding or moving
// a draw changes the stars that follow.
void ScatterStars(Canvas& canvas, std::uint64_t seed, int count, int lowest) {
    Random random(seed);
    for (int i = 0; i < count; ++i) {
        const double x = random.range(0.0, canvas.designWidth());
        // The power crowds stars towards the top: a draw of 0.5 gives about 0.41, so with lowest
        // at 120 the star sits near y = 49.
        const double y = lowest * std::pow(random.uniform(), 1.3);
        const double fade = 1.0 - smoothstep(0.5 * lowest, double(lowest), y);
        // Cubing makes bright stars rare: a draw of 0.5 leaves 0.125, which becomes a strength of
        // about 0.26 below. A fully faded star still keeps 0.15.
        const double brightness = std::pow(random.uniform(), 3.0) * fade;
        const double hue = random.uniform();
        const Rgb tint = hue < 0.3 ? hex(0xFFE6C8) : (hue < 0.7 ? hex(0xFFFFFF) : hex(0xCFDFFF));
        canvas.addStar(x, y, 0.15 + 0.85 * brightness, tint);
    }
}

void FillRidge(Canvas& canvas, const Noise& noise, double offset, double base, double height,
               double scale, Rgb colour, Rgb mist) {
    // Ridge detail stops at a few pixels: finer crests would only flicker.
    const double k = canvas.scale();
    // Larger canvases get more octaves: a scale of 230 gives 6 at one pixel per design pixel and 8
    // at 4.5.
    const int octaves = std::clamp(int(std::log2(scale * k / 5.0)) + 1, 2, 8);
    const int w = canvas.width();
    // One extra column on each side, so column px is stored at px + 1 and the slope has a
    // neighbour at both edges.
    std::vector<double> top(size_t(w) + 2);
    for (int px = -1; px <= w; ++px) {
        const double u = canvas.design(px) / scale + offset;
        const double ridge = noise.ridged(u, offset * 0.37, octaves);
        const double swell = 0.5 + 0.5 * noise.at(u * 0.3, offset + 3.1);
        // y grows downwards, so height is subtracted. With ridge and swell both at 1 the crest
        // stands the full height above base; with both at 0 it still stands 0.1375 of it.
        top[size_t(px + 1)] = base - height * (0.25 + 0.75 * ridge * ridge) * (0.55 + 0.45 * swell);
    }
    // The slope over a few design pixels, so small kinks in the crest do not streak the faces.
    const int reach = std::max(1, int(std::lround(4 * k)));
    // Positions off the canvas use the edge column. Near an edge the span is cut short, so the
    // difference is divided by the span really used, turned into design pixels; the slope then
    // means the same at each scale.
    auto slopeAt = [&](double x) {
        const int i = std::clamp(int(canvas.toPixels(x)), 0, w - 1);
        const size_t left = size_t(std::max(i - reach, -1) + 1);
        const size_t right = size_t(std::min(i + reach, w) + 1);
        return (top[right] - top[left]) / (double(right - left) / k);
    };
    for (int px = 0; px < w; ++px) {
        const double x = canvas.design(px);
        const double crest = top[size_t(px) + 1];
        // Starts one row above the crest so that the row the edge cuts through is blended too.
        for (int py = std::max(0, int(canvas.toPixels(crest)) - 1); py < canvas.height(); ++py) {
            const double y = canvas.design(py);
            const double below = y - crest;
            // Faces: the light side of each peak runs down and away from it.
            const double face = std::tanh(-slopeAt(x - below * 0.8) * 1.5);
            Rgb c = colour * (1.0 + 0.16 * face * (1.0 - smoothstep(0.0, height, below)));
            // Mist thickens towards the foot: none at 0.8 of the height above base, 80 percent
            // from base down.
            c = mix(c, mist, 0.8 * smoothstep(base - height * 0.8, base, y));
            canvas.blend(px, py, c, canvas.past(y, crest));
            // Stops just below base, after blending that row. What lies further down is left as it
            // was, so a caller must cover it, as the lake does with its water.
            if (y > base + 2)
                break;
        }
    }
}

// Call this once everything to be mirrored is painted and before anything that should have no
// reflection, such as the near shore.
void ReflectInWater(Canvas& canvas, const Noise& noise, int horizon, Rgb water, double strength) {
    // Reads come from a copy, so a lookup never picks up water already written in this pass.
    const Canvas above = canvas;
    const double depthRange = canvas.designHeight() - horizon;
    for (int py = canvas.pixel(horizon); py < canvas.height(); ++py) {
        const double d = canvas.design(py) - horizon + 0.5;
        const double near = d / depthRange;
        // Ripples grow towards the viewer; far off the water is a mirror.
        const double v = 900.0 / (d + 25.0);
        for (int px = 0; px < canvas.width(); ++px) {
            const double x = canvas.design(px);
            const double wobble = noise.fbm(x / 70.0, v, 3, 0.0) * (0.5 + 10.0 * near);
            const double sy = horizon - d - wobble * 0.6;
            const Rgb mirrored = above.sample(x + wobble * 0.6, sy);
            // At a strength of 0.8 the mirror image weighs 0.8 at the horizon and about 0.52 at
            // the bottom edge, where the water's own colour shows more.
            const double keep = strength * (1.0 - 0.35 * near);
            canvas.at(px, py) = mix(water, mirrored, keep);
        }
    }
}

// Draws the tree row by row as a symmetric span around cx, whose half width grows from the tip at
// baseY - height down to baseY.
void DrawPine(Canvas& canvas, double cx, double baseY, double height, Rgb colour) {
    const double k = canvas.scale();
    const double top = baseY - height;
    const double halfBase = height * 0.23;
    const int last = std::min(canvas.height(), int(canvas.toPixels(baseY)) + 2);
    for (int py = std::max(0, int(canvas.toPixels(top))); py < last; ++py) {
        const double y = canvas.design(py);
        const double t = clamp01((y + 0.5 - top) / height);
        // A sawtooth makes the branches: the width swells through each sixth of the height, then
        // snaps back. The 0.3 shifts the steps so that the tip does not start at the narrowest
        // point.
        const double tier = std::fmod(t * 6.0 + 0.3, 1.0);
        double half = halfBase * (0.08 + 0.92 * t) * (0.55 + 0.45 * tier);
        half = std::max(half, height * 0.02); // the trunk
        const double vertical = canvas.past(y, top);
        // Across the tree in pixels of the canvas, so its sides stay sharp.
        const double pcx = cx * k;
        const double phalf = half * k;
        for (int px = int(pcx - phalf) - 1; px <= int(pcx + phalf) + 1; ++px) {
            // Coverage falls from 1 to 0 over one pixel at each side: with a half width of 3
            // pixels, a pixel centre 3.2 away gets 0.3.
            const double coverage = clamp01(phalf - std::abs(px + 0.5 - pcx) + 0.5) * vertical;
            canvas.blend(px, py, colour, coverage);
        }
    }
}

Canvas PaintMountainLake(std::uint64_t seed, double scale) {
    Canvas canvas(PictureWidth, PictureHeight, scale);
    const double k = canvas.scale();
    const Noise noise(seed);
    const int horizon = 318;
    const Gradient sky{{0.0, hex(0x161a3f)},  {0.32, hex(0x35306a)}, {0.58, hex(0x7c4a7f)},
                       {0.80, hex(0xd9776a)}, {0.93, hex(0xf4b07a)}, {1.0, hex(0xfbd49a)}};
    PaintSkyRamp(canvas, horizon, sky);
    ScatterStars(canvas, seed + 1, 120, 120);

    // Thin evening clouds, lit from below by the set sun.
    for (int py = canvas.pixel(30); py < canvas.pixel(250); ++py) {
        const double y = canvas.design(py);
        const double band = smoothstep(30.0, 90.0, y) * (1.0 - smoothstep(190.0, 250.0, y));
        for (int px = 0; px < canvas.width(); ++px) {
            const double x = canvas.design(px);
            // The last argument is the width of one canvas pixel in noise units, so it must follow
            // the 240 that divides x.
            const double n = noise.fbm(x / 240.0 + 4.0, y / 26.0, 5, 1.0 / 240.0 / k);
            const double density = smoothstep(0.05, 0.75, n) * band;
            const double warm = smoothstep(60.0, 240.0, y);
            const Rgb lit = mix(hex(0x8a5a8e), hex(0xffb48c), warm);
            canvas.blend(px, py, lit, density * 0.75);
        }
    }
    canvas.addGlow(410.0, horizon - 8.0, 140.0, hex(0xffa060) * 0.22);
    canvas.addGlow(410.0, horizon - 4.0, 40.0, hex(0xffd8a0) * 0.35);

    // Far to near: each ridge is lower and darker than the one before and overlaps its foot. The
    // differing offsets keep the crests from repeating.
    FillRidge(canvas, noise, 11.0, horizon + 2.0, 150.0, 230.0, hex(0x7a5c92), hex(0xc98a92));
    FillRidge(canvas, noise, 23.0, horizon + 2.0, 95.0, 160.0, hex(0x45346a), hex(0x8a6088));
    FillRidge(canvas, noise, 37.0, horizon + 2.0, 45.0, 110.0, hex(0x231d3e), hex(0x4a3560));

    ReflectInWater(canvas, noise, horizon, hex(0x1a1c3c), 0.8);
    // The glow of the sky along the water under the sun.
    for (int py = canvas.pixel(horizon); py < canvas.height(); ++py) {
        // Added after the reflection, centred on the same 410 as the glows in the sky. The streak
        // widens with distance from the horizon, from about 14 to 64 at d = 100, and dims as it
        // does.
        const double d = canvas.design(py) - horizon + 0.5;
        for (int px = 0; px < canvas.width(); ++px) {
            const double x = canvas.design(px);
            const double spread = 14.0 + 0.5 * d;
            const double column = std::exp(-std::pow((x - 410.0) / spread, 2.0));
            const double shimmer = 0.5 + 0.5 * noise.fbm(x / 9.0, 700.0 / (d + 10.0), 2);
            canvas.at(px, py) += hex(0xffc080) * (0.22 * column * shimmer * std::exp(-d / 110.0));
        }
    }

    // A dark near shore with a few pines on the left.
    Random random(seed + 2);
    for (int px = 0; px < canvas.width(); ++px) {
        const double x = canvas.design(px);
        const double edge = 440.0 + 26.0 * noise.fbm(x / 160.0, 9.0, 3) + 0.1 * x;
        for (int py = int(canvas.toPixels(edge)) - 1; py < canvas.height(); ++py)
            canvas.blend(px, py, hex(0x0d0c1a), canvas.past(canvas.design(py), edge));
    }
    const double pines[][2] = {{28, 120}, {58, 92},  {84, 140}, {112, 84},
                               {138, 70}, {600, 64}, {622, 86}};
    for (const auto& pine : pines) {
        const double x = pine[0] + random.range(-4.0, 4.0);
        // Repeats the shore's edge formula, so both must change together or the trees float or
        // sink. The extra 4 sets the foot inside the shore. With the noise at 0, a tree at x = 600
        // has its foot at 504, below the picture, and just its upper part shows.
        const double base = 440.0 + 26.0 * noise.fbm(x / 160.0, 9.0, 3) + 0.1 * x + 4.0;
        DrawPine(canvas, x, base, pine[1], hex(0x0d0c1a));
    }
    return canvas;
}

Canvas PaintSeascape(std::uint64_t seed, double scale) {
    Canvas canvas(PictureWidth, PictureHeight, scale);
    const double k = canvas.scale();
    const Noise noise(seed);
    const int horizon = 262;
    const double sunX = 300.0;
    const double sunY = horizon - 34.0;
    const Gradient sky{{0.0, hex(0x1b2a55)},
                       {0.40, hex(0x4a4a86)},
                       {0.68, hex(0xa8688e)},
                       {0.88, hex(0xf2956a)},
                       {1.0, hex(0xffcf8e)}};
    PaintSkyRamp(canvas, horizon, sky);
    canvas.addGlow(sunX, sunY, 120.0, hex(0xff9a5a) * 0.25);
    canvas.addGlow(sunX, sunY, 36.0, hex(0xffd9a0) * 0.45);
    canvas.addDisc(sunX, sunY, 22.0, hex(0xfff0cf));
    // Long bands of cloud drifting across the sun.
    for (int py = canvas.pixel(40); py < canvas.pixel(horizon); ++py) {
        const double y = canvas.design(py);
        for (int px = 0; px < canvas.width(); ++px) {
            const double x = canvas.design(px);
            const double n = noise.fbm(x / 420.0, y / 14.0 + 50.0, 5, 1.0 / 420.0 / k);
            const double density = smoothstep(0.2, 0.8, n) * smoothstep(40.0, 110.0, y) *
                                   (1.0 - smoothstep(horizon - 50.0, horizon - 12.0, y));
            // Clouds warm up close to the sun: at 160 design pixels away this is about 0.37, so
            // the mix is a little over half warm.
            const double nearSun = std::exp(-std::pow(std::hypot(x - sunX, y - sunY) / 160.0, 2));
            const Rgb colour = mix(hex(0x4b3464), hex(0xff9f6e), 0.25 + 0.75 * nearSun);
            canvas.blend(px, py, colour, density * 0.85);
        }
    }

    // The sea: perspective waves whose tilt picks the reflected sky.
    const Canvas sky2 = canvas;
    for (int py = canvas.pixel(horizon); py < canvas.height(); ++py) {
        const double d = canvas.design(py) - horizon + 0.5;
        const double z = 260.0 / d; // distance of this row's water
        // The width of one canvas pixel on the water, growing with distance. It is passed on times
        // 0.9 because wx is scaled by 0.9 too.
        const double footprint = z / 320.0 / k;
        for (int px = 0; px < canvas.width(); ++px) {
            const double x = canvas.design(px);
            const double wx = (x - 320.0) * z / 320.0;
            const double h0 = noise.fbm(wx * 0.9, z * 2.4, 5, footprint * 0.9);
            // Two more samples, 0.05 further across and further away, give the slopes by forward
            // difference; the offsets must equal the divisor below.
            const double hx = noise.fbm(wx * 0.9 + 0.05, z * 2.4, 5, footprint * 0.9);
            const double hz = noise.fbm(wx * 0.9, z * 2.4 + 0.05, 5, footprint * 0.9);
            const double slopeX = (hx - h0) / 0.05;
            const double slopeZ = (hz - h0) / 0.05;
            const double tilt = std::min(d, 60.0);
            const double sx = x + slopeX * tilt * 0.25;
            const double sy =
                std::clamp(horizon - d * 0.9 - slopeZ * tilt * 0.35 - 1.0, 0.0, horizon - 1.0);
            const Rgb reflected = sky2.sample(sx, sy);
            // Grazing rows mirror more: 0.95 at the horizon, about 0.51 at d = 110 and 0.45 at the
            // bottom.
            const double fresnel = 0.45 + 0.5 * std::pow(1.0 - clamp01(d / 220.0), 3.0);
            const Rgb deep = mix(hex(0x142a4a), hex(0x0b1630), clamp01(d / 218.0));
            // The sun's path: wave faces tilted towards it catch its light.
            const double column = std::exp(-std::pow((x - sunX) / (14.0 + 0.6 * d), 2.0));
            const double catchLight = smoothstep(0.1, 0.9, 0.5 + 0.6 * slopeZ - 0.2 * slopeX);
            const Rgb glitter = hex(0xffd49a) * (0.55 * column * catchLight * std::exp(-d / 160.0));
            canvas.at(px, py) = mix(deep, reflected, fresnel) + glitter;
        }
    }
    return canvas;
}

Canvas PaintDunes(std::uint64_t seed, double scale) {
    Canvas canvas(PictureWidth, PictureHeight, scale);
    const double k = canvas.scale();
    const Noise noise(seed);
    const int horizon = 236;
    const double sunX = 120.0;
    const double sunY = 172.0;
    const Gradient sky{
        {0.0, hex(0x2f5f9c)}, {0.40, hex(0x7ea8cc)}, {0.78, hex(0xe6cfae)}, {1.0, hex(0xf4d2a0)}};
    PaintSkyRamp(canvas, PictureHeight, sky);
    canvas.addDisc(sunX, sunY, 11.5, hex(0xfff6e4));
    canvas.addGlow(sunX, sunY, 150.0, hex(0xffc890) * 0.22);
    canvas.addGlow(sunX, sunY, 22.0, hex(0xfff0d0) * 0.55);

    struct Layer {
        double base, height, scale;
        Rgb lit, shade;
    };
    // Ordered far to near, as the loop paints them in turn and uses the index for haze and
    // ripples. The last base lies below the picture, so that dune shows just where its crest rises
    // far enough.
    const Layer layers[] = {
        {horizon + 10.0, 30.0, 190.0, hex(0xe9bd96), hex(0xc9a29c)},
        {horizon + 62.0, 48.0, 250.0, hex(0xefb27a), hex(0xb07a6c)},
        {horizon + 128.0, 66.0, 300.0, hex(0xf2a862), hex(0x9a5c48)},
        {horizon + 208.0, 86.0, 360.0, hex(0xf49e50), hex(0x844532)},
        {horizon + 300.0, 104.0, 430.0, hex(0xf39648), hex(0x6e3524)},
    };
    const int w = canvas.width();
    int index = 0;
    for (const Layer& layer : layers) {
        const double off = 13.0 * (index + 1);
        std::vector<double> crest(size_t(w) + 2);
        for (int px = -1; px <= w; ++px) {
            const double n = noise.fbm(canvas.design(px) / layer.scale + off, off, 3);
            const double sharp = 1.0 - std::abs(n);
            // Crests form where the noise crosses zero: n = 0 gives the full height with a sharp
            // fold, n = 0.5 or -0.5 a quarter of it.
            crest[size_t(px + 1)] = layer.base - layer.height * sharp * sharp;
        }
        // Light by the slope of the crest: faces rising to the right look back at the low sun.
        auto lightAt = [&](double x) {
            const int i = std::clamp(int(canvas.toPixels(x)), 0, w - 1);
            // Column i is stored at i + 1, so these are its right and left neighbours, two pixels
            // apart. Multiplying by k makes the slope independent of scale.
            const double slope = (crest[size_t(i) + 2] - crest[size_t(i)]) * 0.5 * k;
            return smoothstep(-0.12, 0.30, -slope);
        };
        for (int px = 0; px < w; ++px) {
            const double x = canvas.design(px);
            const double top = crest[size_t(px) + 1];
            for (int py = std::max(0, int(canvas.toPixels(top)) - 1); py < canvas.height(); ++py) {
                const double y = canvas.design(py);
                const double below = y - top;
                // The shadow of a crest falls down its slip face at a slant.
                const double light = lightAt(x - below * 0.9);
                const double fade = smoothstep(0.0, 40.0 + 1.5 * layer.height, below);
                // Contrast fades down the face towards an even 0.5: full light drops to 0.725 and
                // full shade rises to 0.275.
                double lit = light + (0.5 - light) * fade * 0.55;
                // Wind ripples appear on the three nearest dunes alone, about 15 design pixels
                // apart, and fade in below the crest so its edge stays clean.
                if (index >= 2) {
                    const double wobble = 9.0 * noise.at(x / 70.0, y / 45.0 + off);
                    lit += 0.035 * std::sin((y + wobble) * 0.42 + x * 0.04) *
                           smoothstep(6.0, 30.0, below);
                }
                Rgb c = mix(layer.shade, layer.lit, clamp01(lit));
                c = mix(c, hex(0xf0d6b4), 0.32 * std::exp(-index * 0.8)); // haze far off
                canvas.blend(px, py, c, canvas.past(y, top));
            }
        }
        ++index;
    }
    return canvas;
}
