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

// A picture laid out in design pixels (640 x 480 for the show's) and drawn at `scale` pixels
// per design pixel. Scenes compute in design coordinates: design(i) is the design coordinate of
// pixel i's corner point as it was at scale 1 (the centre of pixel i lies half a design pixel
// on), so a scene drawn at scale 1 is the picture of old, and at any other scale the same picture
// at a finer resolution. Edges are smoothed over a pixel of the canvas, not of the design.
class Canvas {
  public:
    Canvas(int designWidth, int designHeight, double scale = 1.0);

    int width() const { return w_; }
    int height() const { return h_; }
    double scale() const { return k_; }
    double designWidth() const { return w_ / k_; }
    double designHeight() const { return h_ / k_; }
    double design(int pixel) const { return (pixel + 0.5) / k_ - 0.5; }
    // The first pixel whose design coordinate is not below `design`.
    int pixel(double design) const;
    // The design coordinate `d` in pixels of the canvas (the inverse of design()).
    double toPixels(double d) const { return (d + 0.5) * k_ - 0.5; }
    // How much of pixel (.., at) lies past an edge at design coordinate `edge`, smoothed over one
    // pixel of the canvas: clamp01((design(at) - edge) * scale + 1).
    double past(double at, double edge) const;
    Rgb& at(int x, int y) { return px_[size_t(y) * size_t(w_) + size_t(x)]; }
    Rgb at(int x, int y) const { return px_[size_t(y) * size_t(w_) + size_t(x)]; }
    // Bilinear sample at design coordinates, clamped to the canvas.
    Rgb sample(double x, double y) const;

    // Adds a soft round light (Gaussian falloff) of the given radius; design coordinates.
    void addGlow(double cx, double cy, double radius, Rgb colour);
    // Adds a round disc of light with a soft edge about two pixels wide.
    void addDisc(double cx, double cy, double radius, Rgb colour);
    // Adds a small star: a soft core a design pixel or two wide, a faint halo when bright.
    void addStar(double cx, double cy, double brightness, Rgb tint);

    // Blends a colour in where `coverage` (0..1) says, pixel by pixel.
    void blend(int x, int y, Rgb colour, double coverage);

    // Eight-bit picture, with a faint seeded dither so smooth skies do not band.
    QImage toImage(std::uint64_t ditherSeed) const;
    static Canvas fromImage(const QImage& image, double scale = 1.0);

  private:
    int w_;
    int h_;
    double k_;
    std::vector<Rgb> px_;
};
