/*
 * Paints the opening and closing pictures, which share one lake scene at two settings of night: 0
 * for dusk and 1 for dark. The scene is built on a canvas from the sky down to the shore, turned
 * into a QImage, and only then lettered, with glows and shadows drawn before or along with the
 * text they belong to. Text positions are in design pixels, and scale is passed on to each drawing
 * call.
 */
#include "lettering.h"
#include "scenes.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace {

// A wide lake under a twilight sky with only low hills on the horizon, so the band where the
// text strips lie (rows 240 to 276) stays plain sky. `night` darkens it for the closing picture.
Canvas PaintTitleScene(std::uint64_t seed, double night, double scale) {
    Canvas canvas(PictureWidth, PictureHeight, scale);
    const Noise noise(seed);
    const int horizon = 318;
    const Gradient dusk{{0.0, hex(0x0c0f2e)},
                        {0.38, hex(0x272560)},
                        {0.66, hex(0x553c7c)},
                        {0.86, hex(0xa8607e)},
                        {1.0, hex(0xeea07a)}};
    const Gradient dark{
        {0.0, hex(0x03040f)}, {0.45, hex(0x0b1030)}, {0.80, hex(0x1c1f4a)}, {1.0, hex(0x3a3262)}};
    // The two ramps are mixed row by row, so any night between 0 and 1 gives a sky in between. The
    // rows below the horizon are filled later by the reflection.
    for (int py = 0; py < canvas.pixel(horizon); ++py) {
        const double t = canvas.design(py) / horizon;
        const Rgb c = mix(dusk.at(t), dark.at(t), night);
        for (int px = 0; px < canvas.width(); ++px)
            canvas.at(px, py) = c;
    }
    // 220 stars at dusk and 520 at full night, all above row 200 and so clear of the text band.
    ScatterStars(canvas, seed + 1, int(220 + 300 * night), 200);
    canvas.addGlow(320.0, 140.0, 170.0, hex(0x6a5aa8) * (0.22 * (1.0 - 0.5 * night)));
    if (night > 0.5) {
        canvas.addGlow(470.0, 90.0, 9.0, hex(0xfff6e6) * 1.2); // the moon
        canvas.addGlow(470.0, 90.0, 40.0, hex(0xbfc8ff) * 0.12);
    }
    FillRidge(canvas, noise, 5.0, horizon + 2.0, 24.0, 120.0,
              mix(hex(0x2a2350), hex(0x0b0d20), night), mix(hex(0x5a4070), hex(0x1c1d3c), night));
    // Runs once the sky, stars, moon and hills are in place, so that the water mirrors them, and
    // before the light on the water and the shore, which must not be mirrored.
    ReflectInWater(canvas, noise, horizon, mix(hex(0x14163a), hex(0x04050f), night), 0.78);
    // Sky glow carried along the water towards the viewer.
    if (night < 0.5) {
        for (int py = canvas.pixel(horizon); py < canvas.height(); ++py) {
            const double d = canvas.design(py) - horizon + 0.5;
            for (int px = 0; px < canvas.width(); ++px) {
                const double x = canvas.design(px);
                // The column widens towards the viewer, from about 60 design pixels at the horizon
                // to about 189 at the bottom edge.
                const double column = std::exp(-std::pow((x - 320.0) / (60.0 + 0.8 * d), 2.0));
                canvas.at(px, py) += hex(0xffa070) * (0.10 * column * std::exp(-d / 90.0));
            }
        }
    } else {
        for (int py = canvas.pixel(horizon); py < canvas.height(); ++py) {
            const double d = canvas.design(py) - horizon + 0.5;
            for (int px = 0; px < canvas.width(); ++px) {
                const double x = canvas.design(px);
                // Centred on x = 470, under the moon, and much narrower than the dusk glow: about
                // 6 design pixels at the horizon and 46 at the bottom.
                const double column = std::exp(-std::pow((x - 470.0) / (6.0 + 0.25 * d), 2.0));
                // Dividing by the distance from the horizon packs the ripples tightly far away and
                // stretches them near the viewer.
                const double shimmer = 0.5 + 0.5 * noise.fbm(x / 8.0, 500.0 / (d + 10.0), 2);
                canvas.at(px, py) += hex(0xdfe4ff) * (0.12 * column * shimmer);
            }
        }
    }
    // A dark shore along the bottom, a few pines in the corners.
    const Rgb shore = mix(hex(0x0a0918), hex(0x020308), night);
    // The sine lifts the shore by 14 design pixels in the middle and by nothing at the sides; the
    // pines use the same edge to find their footing.
    auto edge = [&](double x) {
        return 452.0 + 16.0 * noise.fbm(x / 140.0, 3.0, 3) - 14.0 * std::sin(x / 640.0 * 3.14159);
    };
    for (int px = 0; px < canvas.width(); ++px) {
        const double e = edge(canvas.design(px));
        for (int py = int(canvas.toPixels(e)) - 1; py < canvas.height(); ++py)
            canvas.blend(px, py, shore, canvas.past(canvas.design(py), e));
    }
    const double pines[][2] = {{16, 118}, {40, 92}, {62, 70}, {586, 74}, {608, 104}, {630, 86}};
    for (const auto& pine : pines)
        DrawPine(canvas, pine[0], edge(pine[0]) + 5.0, pine[1], shore);
    return canvas;
}

} // namespace

QImage PaintTitle(std::uint64_t seed, double scale) {
    QImage image = PaintTitleScene(seed, 0.0, scale).toImage(seed);

    const QPainterPath name =
        CentredText(QStringLiteral("Pelorix"), SansFont(112, QFont::Bold, false, 6.0), {320, 132});
    // Runs from row 80 to row 180, around the name centred at row 132, so the letters go from near
    // white at the top to orange below.
    QLinearGradient gold(0, 80, 0, 180);
    gold.setColorAt(0.0, QColor(0xff, 0xf9, 0xec));
    gold.setColorAt(0.55, QColor(0xfb, 0xdd, 0xaa));
    gold.setColorAt(1.0, QColor(0xee, 0xa8, 0x66));
    // The first pass has no fill and lays down only the wide warm glow; the second puts the gold
    // letters and their tighter, lowered shadow over it.
    DrawSoftText(image, name, Qt::NoBrush, QColor(255, 170, 120, 110), 36, {}, scale);
    DrawSoftText(image, name, gold, QColor(8, 4, 28, 190), 10, {0.0, 4.0}, scale);

    // A fine rule under the name, fading out at both ends, and a quiet tag line.
    DrawFadingRule(image, QRectF(190, 197.5, 260, 1.2), QColor(255, 230, 190, 200), scale);
    const QPainterPath tag = CentredText(QStringLiteral("a slide show of light and colour"),
                                         SansFont(15, QFont::Light, false, 2.5), {320, 216});
    DrawSoftText(image, tag, QColor(0xf4, 0xe4, 0xd0), QColor(0, 0, 0, 150), 6, {}, scale);
    return image;
}

// The scene keeps the plain seed, while toImage gets seed + 1 where the title passes the seed
// itself.
QImage PaintClosing(std::uint64_t seed, const QString& line, double scale) {
    QImage image = PaintTitleScene(seed, 1.0, scale).toImage(seed + 1);
    const QPainterPath name = CentredText(QStringLiteral("P E L O R I X"),
                                          SansFont(16, QFont::Light, false, 2.0), {320, 196});
    DrawSoftText(image, name, QColor(0xc8, 0xcc, 0xf0), QColor(0, 0, 0, 160), 6, {}, scale);
    const QPainterPath text = CentredText(line, SansFont(28, QFont::Light, false, 1.0), {320, 236});
    // The wide bluish glow goes first, so that the dark shadow of the second pass lies over it and
    // sets the line off from the sky.
    DrawSoftText(image, text, QColor(0xfa, 0xf2, 0xe6), QColor(150, 150, 255, 60), 24, {}, scale);
    DrawSoftText(image, text, QColor(0xfa, 0xf2, 0xe6), QColor(0, 0, 0, 170), 8, {0.0, 2.0}, scale);
    return image;
}
