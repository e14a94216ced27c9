/*
 * Colour arithmetic and a floating-point pixel buffer on which light is added up before it is
 * rounded to eight bits. Glows, discs, stars and samples take design coordinates and turn them
 * into pixels through the canvas's scale, while blend works on pixels directly. Sums may pass 1.0
 * while a scene is built; they are clamped only in toImage, so the order in which lights are added
 * hardly matters.
 */
#include "canvas.h"

#include "random.h"

#include <algorithm>
#include <cmath>

double clamp01(double x) {
    return std::clamp(x, 0.0, 1.0);
}

// The edges may be given in falling order, which turns the ramp round, but they must differ
// because their distance is the divisor.
double smoothstep(double edge0, double edge1, double x) {
    const double t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0 - 2.0 * t);
}

Rgb mix(Rgb a, Rgb b, double t) {
    return a + (b - a) * t;
}

Rgb hex(std::uint32_t rgb) {
    return {double((rgb >> 16) & 0xFF) / 255.0, double((rgb >> 8) & 0xFF) / 255.0,
            double(rgb & 0xFF) / 255.0};
}

Rgb screen(Rgb base, Rgb light) {
    auto one = [](double a, double b) { return 1.0 - (1.0 - clamp01(a)) * (1.0 - clamp01(b)); };
    return {one(base.r, light.r), one(base.g, light.g), one(base.b, light.b)};
}

// Needs at least one stop, with positions in rising order. Two stops at one position give a hard
// step without a division by zero, since the earlier stop already catches that t.
Rgb Gradient::at(double t) const {
    if (t <= stops_.front().first)
        return stops_.front().second;
    for (size_t i = 1; i < stops_.size(); ++i) {
        if (t <= stops_[i].first) {
            const auto& [t0, c0] = stops_[i - 1];
            const auto& [t1, c1] = stops_[i];
            const double u = (t - t0) / (t1 - t0);
            // Eased within each segment, so the ramp is flat at every stop and shows no crease
            // there.
            return mix(c0, c1, u * u * (3.0 - 2.0 * u));
        }
    }
    return stops_.back().second;
}

Canvas::Canvas(int designWidth, int designHeight, double scale)
    : w_(int(std::lround(designWidth * scale))), h_(int(std::lround(designHeight * scale))),
      k_(scale), px_(size_t(w_) * size_t(h_)) {}

// The small allowance keeps a coordinate that lands on a pixel, but for rounding error, from
// moving on to the next. At scale 2, design 0 is 0.5 in pixels and gives pixel 1, whose design
// coordinate is 0.25.
int Canvas::pixel(double d) const {
    return int(std::ceil(toPixels(d) - 1e-9));
}

double Canvas::past(double at, double edge) const {
    return clamp01((at - edge) * k_ + 1.0);
}

Rgb Canvas::sample(double x, double y) const {
    x = std::clamp(toPixels(x), 0.0, double(w_ - 1));
    y = std::clamp(toPixels(y), 0.0, double(h_ - 1));
    y = std::clamp(y, 0.0, double(h_ - 1));
    // Held one short of the last column so that x0 + 1 exists. On a 640-wide canvas x = 639 gives
    // x0 = 638 and fx = 1, which is the last column itself.
    const int x0 = std::min(int(x), w_ - 2 < 0 ? 0 : w_ - 2);
    const int y0 = std::min(int(y), h_ - 2 < 0 ? 0 : h_ - 2);
    const double fx = x - x0;
    const double fy = y - y0;
    const Rgb top = mix(at(x0, y0), at(x0 + 1, y0), fx);
    const Rgb bottom = mix(at(x0, y0 + 1), at(x0 + 1, y0 + 1), fx);
    return mix(top, bottom, fy);
}

void Canvas::addGlow(double cx, double cy, double radius, Rgb colour) {
    // Worked in pixels of the canvas: centre and radius at its scale.
    const double pcx = cx * k_;
    const double pcy = cy * k_;
    const double pradius = radius * k_;
    // The radius is the Gaussian's sigma. At three of them the light is down to about 1 % of its
    // peak, so the cut is hard to see.
    const int reach = int(std::ceil(pradius * 3.0));
    const int x0 = std::max(0, int(pcx) - reach);
    const int x1 = std::min(w_ - 1, int(pcx) + reach);
    const int y0 = std::max(0, int(pcy) - reach);
    const int y1 = std::min(h_ - 1, int(pcy) + reach);
    const double k = 1.0 / (2.0 * pradius * pradius);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const double dx = x + 0.5 - pcx;
            const double dy = y + 0.5 - pcy;
            at(x, y) += colour * std::exp(-(dx * dx + dy * dy) * k);
        }
    }
}

void Canvas::addDisc(double cx, double cy, double radius, Rgb colour) {
    const double pcx = cx * k_;
    const double pcy = cy * k_;
    const double pradius = radius * k_;
    const int reach = int(std::ceil(pradius)) + 2;
    for (int y = std::max(0, int(pcy) - reach); y <= std::min(h_ - 1, int(pcy) + reach); ++y)
        for (int x = std::max(0, int(pcx) - reach); x <= std::min(w_ - 1, int(pcx) + reach); ++x) {
            // The falling edges give full light inside radius - 1, half at the radius and none
            // beyond radius + 1; the reach of two extra pixels takes in that rim.
            const double r = std::hypot(x + 0.5 - pcx, y + 0.5 - pcy);
            at(x, y) += colour * smoothstep(pradius + 1.0, pradius - 1.0, r);
        }
}

void Canvas::addStar(double cx, double cy, double brightness, Rgb tint) {
    addGlow(cx, cy, 0.55 + 0.35 * brightness, tint * (0.9 * brightness));
    if (brightness > 0.7)
        addGlow(cx, cy, 2.5 + 2.0 * brightness, tint * (0.05 * brightness));
}

// Pixels off the canvas are ignored, so shapes may run over its edges.
void Canvas::blend(int x, int y, Rgb colour, double coverage) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || coverage <= 0.0)
        return;
    Rgb& p = at(x, y);
    p = mix(p, colour, clamp01(coverage));
}

QImage Canvas::toImage(std::uint64_t ditherSeed) const {
    QImage image(w_, h_, QImage::Format_RGB32);
    Random random(ditherSeed);
    for (int y = 0; y < h_; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w_; ++x) {
            const Rgb p = at(x, y);
            auto channel = [&](double v) {
                // The noise is at most 0.6 of a level: 127.5 comes out as 127 or 128. It can also
                // carry a full channel past 255, hence the second clamp.
                const double d = random.uniform() - random.uniform(); // triangular, +-1 LSB
                return std::clamp(int(std::lround(clamp01(v) * 255.0 + d * 0.6)), 0, 255);
            };
            // Three statements fix the order in which random numbers are drawn; as arguments of
            // one call their order would be unspecified, and a seed might not give the same
            // picture everywhere.
            const int r = channel(p.r);
            const int g = channel(p.g);
            const int b = channel(p.b);
            line[x] = qRgb(r, g, b);
        }
    }
    return image;
}

Canvas Canvas::fromImage(const QImage& image, double scale) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    // Built at scale 1 because the image's size is already in pixels; the real scale is set
    // afterwards. A 1280-wide image at scale 2 keeps 1280 pixels and reports a design width of
    // 640.
    Canvas canvas(rgb.width(), rgb.height());
    canvas.k_ = scale;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            canvas.at(x, y) = {qRed(line[x]) / 255.0, qGreen(line[x]) / 255.0,
                               qBlue(line[x]) / 255.0};
    }
    return canvas;
}
