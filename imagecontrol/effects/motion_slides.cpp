// Effects that move the picture without reshaping it: slides, double slides, pulls and
// interlaced slides. Every frame is a few rectangle copies.
#include "imagecontrol/effects/effect_families.h"
#include "imagecontrol/effects/raster_ops.h"

#include <cmath>

namespace pelorix::effects {

namespace {

constexpr int InterlaceBand = 16;

int Round(double v) {
    return static_cast<int>(std::lround(v));
}

// How far the picture still has to travel (entry) or has travelled (exit), 0..1.
double Away(const Motion& m) {
    return m.entry ? 1.0 - m.progress : m.progress;
}

// The picture cut in two halves along one axis (vertical = top and bottom halves), each half
// missing the share `cut` of its length: either on its inner side (the halves touch the outer
// edges) or on its outer side (they touch the centre line).
void DrawHalves(const Motion& m, bool vertical, double cut, bool touchEdges) {
    const QImage& pic = m.picture;
    const int length = vertical ? pic.height() : pic.width();
    const int half = length / 2;
    const int firstCut = Round(cut * half);
    const int secondCut = Round(cut * (length - half));
    auto span = [&](int from, int size, int to) {
        if (size <= 0)
            return;
        if (vertical)
            CopyRect(pic, QRect(0, from, pic.width(), size), m.target, QPoint(0, to));
        else
            CopyRect(pic, QRect(from, 0, size, pic.height()), m.target, QPoint(to, 0));
    };
    if (touchEdges) {
        span(firstCut, half - firstCut, 0);
        span(half, length - half - secondCut, half + secondCut);
    } else {
        span(0, half - firstCut, firstCut);
        span(half + secondCut, length - half - secondCut, half);
    }
}

} // namespace

void DrawSlide(const Motion& m) {
    ClearImage(m.target);
    const double w = m.picture.width();
    const double h = m.picture.height();
    const double away = Away(m);
    // Entry: the picture comes from the side it moves away from; exit: it goes on moving.
    const double sign = m.entry ? -1.0 : 1.0;
    QPoint offset;
    switch (m.variant) {
    case Up:
        offset = QPoint(0, Round(-sign * away * h));
        break;
    case Down:
        offset = QPoint(0, Round(sign * away * h));
        break;
    case Left:
        offset = QPoint(Round(-sign * away * w), 0);
        break;
    default:
        offset = QPoint(Round(sign * away * w), 0);
        break;
    }
    CopyRect(m.picture, m.picture.rect(), m.target, offset);
}

void DrawDiagonalSlide(const Motion& m) {
    ClearImage(m.target);
    static constexpr int dx[] = {1, -1, 1, -1};
    static constexpr int dy[] = {1, 1, -1, -1};
    const int v = std::clamp(m.variant, 0, 3);
    const double shift = m.entry ? -Away(m) : Away(m);
    CopyRect(m.picture, m.picture.rect(), m.target,
             QPoint(Round(shift * dx[v] * m.picture.width()),
                    Round(shift * dy[v] * m.picture.height())));
}

void DrawDoubleSlide(const Motion& m) {
    ClearImage(m.target);
    const bool vertical = m.variant == 1;
    // Entry: the halves slide in from the outer edges and meet in the middle; exit: they slide
    // on into the centre line and vanish there.
    DrawHalves(m, vertical, Away(m), m.entry);
}

void DrawPull(const Motion& m) {
    ClearImage(m.target);
    const bool vertical = m.variant == 0;
    // Both forms move outwards: the halves are pulled out of the centre line into place, and
    // pulled on apart over the outer edges to leave.
    DrawHalves(m, vertical, Away(m), !m.entry);
}

void DrawInterlaceSlide(const Motion& m) {
    ClearImage(m.target);
    const bool rows = m.variant == 0;
    const QImage& pic = m.picture;
    const int across = rows ? pic.width() : pic.height();
    const int length = rows ? pic.height() : pic.width();
    const double shift = (m.entry ? -Away(m) : Away(m)) * across;
    const double bandLength = InterlaceBand * m.scale;
    for (int band = 0;; ++band) {
        const int start = Round(band * bandLength);
        if (start >= length)
            break;
        const int size = std::min(Round((band + 1) * bandLength), length) - start;
        const int move = Round(band % 2 == 0 ? shift : -shift);
        if (rows)
            CopyRect(pic, QRect(0, start, pic.width(), size), m.target, QPoint(move, start));
        else
            CopyRect(pic, QRect(start, 0, size, pic.height()), m.target, QPoint(start, move));
    }
}

} // namespace pelorix::effects
