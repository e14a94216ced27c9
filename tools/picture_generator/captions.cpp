#include "canvas.h"
#include "lettering.h"

#include <QPainter>

QImage PaintTextStrip(const QImage& title, const QString& caption) {
    // The strip is cut from the title picture where it will lie, so at its edges it meets the
    // title seamlessly; only its middle is dimmed to carry the words. Its last column lies past
    // the title's right edge, over the black screen.
    const int w = int(StripOnTitle.width());
    const int h = int(StripOnTitle.height());
    Canvas strip(w, h);
    const Canvas source = Canvas::fromImage(title);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int tx = int(StripOnTitle.left()) + x;
            const int ty = int(StripOnTitle.top()) + y;
            if (tx >= source.width())
                continue;
            const double across = smoothstep(0.0, 70.0, x) * smoothstep(w - 1.0, w - 71.0, x);
            const double down = smoothstep(0.0, 9.0, y) * smoothstep(h - 1.0, h - 10.0, y);
            strip.at(x, y) = source.at(tx, ty) * (1.0 - 0.42 * across * down);
        }
    QImage image = strip.toImage(0x5eed);
    // Long captions get a smaller face, so the words keep clear of the strip's soft ends.
    QPainterPath text;
    for (int size = 19; size >= 12; --size) {
        text = CentredText(caption, SansFont(size, QFont::Normal, true, 0.6), {w / 2.0, h / 2.0});
        if (text.boundingRect().width() <= w - 70.0)
            break;
    }
    DrawSoftText(image, text, QColor(0xff, 0xf4, 0xe2), QColor(10, 6, 24, 200), 6, {0.0, 1.0});
    return image;
}
