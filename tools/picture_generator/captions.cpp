#include "canvas.h"
#include "lettering.h"

#include <QPainter>

#include <cmath>

QImage PaintTextStrip(const QImage& title, const QString& caption, double scale) {
    // The strip is cut from the title picture where it will lie, so at its edges it meets the
    // title seamlessly; only its middle is dimmed to carry the words. Its last column lies past
    // the title's right edge, over the black screen.
    const int w = int(StripOnTitle.width());
    const int h = int(StripOnTitle.height());
    Canvas strip(w, h, scale);
    const Canvas source = Canvas::fromImage(title, scale);
    // The strip's corner on the title, in the title's pixels.
    const int left = int(std::lround(StripOnTitle.left() * scale));
    const int top = int(std::lround(StripOnTitle.top() * scale));
    for (int py = 0; py < strip.height(); ++py)
        for (int px = 0; px < strip.width(); ++px) {
            const int tx = left + px;
            const int ty = top + py;
            if (tx >= source.width() || ty >= source.height())
                continue;
            const double x = strip.design(px);
            const double y = strip.design(py);
            const double across = smoothstep(0.0, 70.0, x) * smoothstep(w - 1.0, w - 71.0, x);
            const double down = smoothstep(0.0, 9.0, y) * smoothstep(h - 1.0, h - 10.0, y);
            strip.at(px, py) = source.at(tx, ty) * (1.0 - 0.42 * across * down);
        }
    QImage image = strip.toImage(0x5eed);
    // Long captions get a smaller face, so the words keep clear of the strip's soft ends.
    QPainterPath text;
    for (int size = 19; size >= 12; --size) {
        text = CentredText(caption, SansFont(size, QFont::Normal, true, 0.6), {w / 2.0, h / 2.0});
        if (text.boundingRect().width() <= w - 70.0)
            break;
    }
    DrawSoftText(image, text, QColor(0xff, 0xf4, 0xe2), QColor(10, 6, 24, 200), 6, {0.0, 1.0},
                 scale);
    return image;
}
