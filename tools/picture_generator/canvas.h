#pragma once

#include <QImage>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

// Colours are worked in floating point (0..1 per channel) so glows can add up and gradients
// stay smooth; they become 8-bit only when a picture is written.
struct Rgb {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};

inline Rgb operator+(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline Rgb operator-(Rgb a, Rgb b) {
    return {a.r - b.r, a.g - b.g, a.b - b.b};
}
inline Rgb operator*(Rgb a, double k) {
    return {a.r * k, a.g * k, a.b * k};
}
inline Rgb operator*(double k, Rgb a) {
    return a * k;
}
inline Rgb operator*(Rgb a, Rgb b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b};
}
inline Rgb& operator+=(Rgb& a, Rgb b) {
    return a = a + b;
}

Rgb mix(Rgb a, Rgb b, double t);
double clamp01(double x);
double smoothstep(double edge0, double edge1, double x);
// A colour from its usual hexadecimal form 0xRRGGBB.
Rgb hex(std::uint32_t rgb);
// Brightness-preserving-ish screen blend: lights add without burning out to flat white.
Rgb screen(Rgb base, Rgb light);

// A colour ramp through stops at positions 0..1.
class Gradient {
  public:
    Gradient(std::initializer_list<std::pair<double, Rgb>> stops) : stops_(stops) {}
    Rgb at(double t) const;

  private:
    std::vector<std::pair<double, Rgb>> stops_;
};

class Canvas {
  public:
    Canvas(int width, int height) : w_(width), h_(height), px_(size_t(width) * size_t(height)) {}

    int width() const { return w_; }
    int height() const { return h_; }
    Rgb& at(int x, int y) { return px_[size_t(y) * size_t(w_) + size_t(x)]; }
    Rgb at(int x, int y) const { return px_[size_t(y) * size_t(w_) + size_t(x)]; }
    // Bilinear sample with the coordinates clamped to the canvas.
    Rgb sample(double x, double y) const;

    // Adds a soft round light (Gaussian falloff) of the given radius.
    void addGlow(double cx, double cy, double radius, Rgb colour);
    // Adds a round disc of light with a soft edge about two pixels wide.
    void addDisc(double cx, double cy, double radius, Rgb colour);
    // Adds a small star: a soft core a pixel or two wide, with a faint halo when bright.
    void addStar(double cx, double cy, double brightness, Rgb tint);

    // Blends a colour in where `coverage` (0..1) says, pixel by pixel.
    void blend(int x, int y, Rgb colour, double coverage);

    // Eight-bit picture, with a faint seeded dither so smooth skies do not band.
    QImage toImage(std::uint64_t ditherSeed) const;
    static Canvas fromImage(const QImage& image);

  private:
    int w_;
    int h_;
    std::vector<Rgb> px_;
};
