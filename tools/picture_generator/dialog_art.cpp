/*
 * Paints the two pictures for the program's dialogs, a wide banner and a taller about panel, both
 * round the same small landscape. Each is composed on a Canvas in floating point, turned into an
 * eight-bit image, and only then lettered, since the text is drawn on a QImage. Layout numbers are
 * design pixels throughout, and the scale k is handed to every drawing step so that art and words
 * stay aligned. The seed drives both the landscape's noise and the dither.
 */
#include "lettering.h"
#include "scenes.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// A small dusk landscape: sky, sun glow, two ridges and still water, at any size (design pixels,
// drawn at `k` pixels per design pixel).
Canvas PaintVignette(std::uint64_t seed, int width, int height, double sunX, double k) {
    // The order matters: sky first, then the sun's wide and narrow glows, then the far and near
    // ridges over them, and the water last, when all above the horizon is in place.
    Canvas canvas(width, height, k);
    const Noise noise(seed);
    const int horizon = int(height * 0.68);
    const Gradient sky{
        {0.0, hex(0x1a1d4a)}, {0.45, hex(0x4a3a7c)}, {0.78, hex(0xc46d7c)}, {1.0, hex(0xf8c07e)}};
    PaintSkyRamp(canvas, horizon, sky);
    canvas.addGlow(sunX, horizon - height * 0.02, height * 0.45, hex(0xffa060) * 0.25);
    canvas.addGlow(sunX, horizon - height * 0.02, height * 0.10, hex(0xffe6b0) * 0.7);
    // Fits the ridges' 640-wide proportions to this width, apart from the resolution k. For a
    // 340-wide banner it is about 0.53, so 200 becomes 106.
    const double scale = width / 640.0;
    FillRidge(canvas, noise, 3.0, horizon + 1.0, height * 0.30, 200.0 * scale, hex(0x5a4478),
              hex(0x9a6a8e));
    FillRidge(canvas, noise, 9.0, horizon + 1.0, height * 0.16, 120.0 * scale, hex(0x241c40),
              hex(0x4a3660));
    ReflectInWater(canvas, noise, horizon, hex(0x1a1b3e), 0.75);
    return canvas;
}

} // namespace

// The sun is put at x = 262, to the right of the name centred on 98. The darkening holds 0.55 of
// the light up to x = 40, about 0.61 at the name's centre, and all of it from x = 300.
QImage PaintBanner(std::uint64_t seed, double k) {
    const int w = 340;
    const int h = 66;
    Canvas canvas = PaintVignette(seed, w, h, 262.0, k);
    // Darken the left, where the name stands, so it reads well.
    for (int py = 0; py < canvas.height(); ++py)
        for (int px = 0; px < canvas.width(); ++px)
            canvas.at(px, py) =
                canvas.at(px, py) * (0.55 + 0.45 * smoothstep(40.0, 300.0, canvas.design(px)));
    QImage image = canvas.toImage(seed);
    const QPainterPath name =
        CentredText(QStringLiteral("Pelorix"), SansFont(38, QFont::Bold, false, 2.0), {98.0, 27.0});
    // The gradient is in the picture's design coordinates, 15 above and below the name's centre at
    // y = 27; move both together.
    QLinearGradient gold(0, 12, 0, 42);
    gold.setColorAt(0.0, QColor(0xff, 0xfa, 0xee));
    gold.setColorAt(1.0, QColor(0xf1, 0xb8, 0x78));
    DrawSoftText(image, name, gold, QColor(0, 0, 0, 200), 6, {1.5, 2.0}, k);
    const QPainterPath tag = CentredText(QStringLiteral("slide-show screen saver"),
                                         SansFont(11, QFont::Normal, true, 1.0), {98.0, 53.0});
    DrawSoftText(image, tag, QColor(0xf0, 0xe6, 0xff), QColor(0, 0, 0, 200), 4, {1.0, 1.0}, k);
    return image;
}

QImage PaintAbout(std::uint64_t seed, double k) {
    const int w = 433;
    const int h = 352;
    const int artHeight = 196;
    Canvas canvas(w, h, k);
    // Same width and scale as the canvas, so its pixels can be read with the same px and py.
    const Canvas art = PaintVignette(seed, w, artHeight, 300.0, k);
    // The landscape above, melting into a deep panel that carries the text.
    for (int py = 0; py < canvas.height(); ++py)
        for (int px = 0; px < canvas.width(); ++px) {
            const double y = canvas.design(py);
            // The weight is 0 where the landscape ends and only about 0.44 at the bottom row, so
            // the second colour is never fully reached. Above the landscape's end it is negative
            // and carries the ramp on past the first colour.
            const Rgb panel = mix(hex(0x14122c), hex(0x0a0918), (y - artHeight) / h);
            if (py < art.height()) {
                // Reaches 1 at the landscape's last row, so no seam shows where the plain panel
                // takes over.
                const double melt = smoothstep(artHeight - 40.0, artHeight - 1.0, y);
                canvas.at(px, py) = mix(art.at(px, py), panel, melt);
            } else {
                canvas.at(px, py) = panel;
            }
        }
    QImage image = canvas.toImage(seed);
    const QPainterPath name = CentredText(QStringLiteral("Pelorix"),
                                          SansFont(54, QFont::Bold, false, 3.0), {216.5, 66.0});
    QLinearGradient gold(0, 40, 0, 92);
    gold.setColorAt(0.0, QColor(0xff, 0xfa, 0xee));
    gold.setColorAt(1.0, QColor(0xf0, 0xb0, 0x70));
    // A first pass without a fill lays a wide warm colour under the name; the gold letters of the
    // second pass must come after it.
    DrawSoftText(image, name, Qt::NoBrush, QColor(255, 170, 120, 100), 24, {}, k);
    DrawSoftText(image, name, gold, QColor(0, 0, 0, 190), 8, {0.0, 3.0}, k);

    // One centred line of text; y is the line's middle, not its baseline.
    struct Line {
        const char* text;
        int size;
        QFont::Weight weight;
        bool italic;
        double y;
        QColor colour;
    };
    const Line lines[] = {
        {"Version 1.0", 15, QFont::Bold, false, 222.0, QColor(0xf6, 0xe2, 0xc4)},
        {"A slide-show screen saver:", 13, QFont::Normal, false, 256.0, QColor(0xdc, 0xdc, 0xf0)},
        {"seventeen pictures of skies, seas and fractals,", 13, QFont::Normal, false, 275.0,
         QColor(0xdc, 0xdc, 0xf0)},
        {"joined by 114 transition effects.", 13, QFont::Normal, false, 294.0,
         QColor(0xdc, 0xdc, 0xf0)},
        {"Every picture is drawn by the program's own generator.", 11, QFont::Normal, true, 326.0,
         QColor(0xa8, 0xa8, 0xc8)},
    };
    for (const Line& line : lines) {
        const QPainterPath path =
            CentredText(QString::fromUtf8(line.text),
                        SansFont(line.size, line.weight, line.italic, 0.3), {216.5, line.y});
        // No shadow here: the colour is fully transparent and the softness 0.
        DrawSoftText(image, path, line.colour, QColor(0, 0, 0, 0), 0, {}, k);
    }
    // Centred like the text (96 + 241 / 2 = 216.5), between the lines at 222 and 256.
    DrawFadingRule(image, QRectF(96, 239.5, 241, 1.0), QColor(255, 220, 180, 170), k);
    return image;
}
