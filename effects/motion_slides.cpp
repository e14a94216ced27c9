// Effects that move the picture without reshaping it: slides, double slides, pulls and
// interlaced slides. Every frame is a few spans of rows copied whole.
#include "effects/effect_families.h"
#include "effects/raster_ops.h"

#include <algorithm>
#include <cmath>

namespace pelorix::effects {

namespace {

constexpr int InterlaceBand = 16; // design pixels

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
MotionPlan PlanHalves(const Motion& m, bool vertical, double cut, bool touchEdges) {
    const QImage& pic = m.picture;
    const int length = vertical ? pic.height() : pic.width();
    const int half = length / 2;
    const int firstCut = Round(cut * half);
    const int secondCut = Round(cut * (length - half));
    AxisMap along = NoneMap(length);
    auto span = [&](int from, int size, int to) {
        for (int i = 0; i < size; ++i)
            along[static_cast<std::size_t>(to + i)] = from + i;
    };
    if (touchEdges) {
        span(firstCut, half - firstCut, 0);
        span(half, length - half - secondCut, half + secondCut);
    } else {
        span(0, half - firstCut, firstCut);
        span(half + secondCut, length - half - secondCut, half);
    }
    return vertical ? RemapPlan(IdentityMap(pic.width()), std::move(along))
                    : RemapPlan(std::move(along), IdentityMap(pic.height()));
}

MotionPlan Shifted(const Motion& m, int dx, int dy) {
    return RemapPlan(ShiftMap(m.picture.width(), dx), ShiftMap(m.picture.height(), dy));
}

} // namespace

MotionPlan PlanSlide(const Motion& m) {
    const double w = m.picture.width();
    const double h = m.picture.height();
    const double away = Away(m);
    // Entry: the picture comes from the side it moves away from; exit: it goes on moving.
    const double sign = m.entry ? -1.0 : 1.0;
    switch (m.variant) {
    case Up:
        return Shifted(m, 0, Round(-sign * away * h));
    case Down:
        return Shifted(m, 0, Round(sign * away * h));
    case Left:
        return Shifted(m, Round(-sign * away * w), 0);
    default:
        return Shifted(m, Round(sign * away * w), 0);
    }
}

MotionPlan PlanDiagonalSlide(const Motion& m) {
    static constexpr int dx[] = {1, -1, 1, -1};
    static constexpr int dy[] = {1, 1, -1, -1};
    const auto v = static_cast<std::size_t>(std::clamp(m.variant, 0, 3));
    const double shift = m.entry ? -Away(m) : Away(m);
    return Shifted(m, Round(shift * dx[v] * m.picture.width()),
                   Round(shift * dy[v] * m.picture.height()));
}

MotionPlan PlanDoubleSlide(const Motion& m) {
    // Entry: the halves slide in from the outer edges and meet in the middle; exit: they slide
    // on into the centre line and vanish there.
    return PlanHalves(m, m.variant == 1, Away(m), m.entry);
}

MotionPlan PlanPull(const Motion& m) {
    // Both forms move outwards: the halves are pulled out of the centre line into place, and
    // pulled on apart over the outer edges to leave.
    return PlanHalves(m, m.variant == 0, Away(m), !m.entry);
}

MotionPlan PlanInterlaceSlide(const Motion& m) {
    const bool rows = m.variant == 0;
    const QImage& pic = m.picture;
    const int across = rows ? pic.width() : pic.height();
    const int length = rows ? pic.height() : pic.width();
    const double shift = (m.entry ? -Away(m) : Away(m)) * across;
    const double bandLength = InterlaceBand * m.scale;
    MotionPlan plan;
    plan.kind = MotionPlan::Kind::Bands;
    plan.bandRows = rows;
    for (int band = 0;; ++band) {
        const int start = Round(band * bandLength);
        if (start >= length)
            break;
        plan.bandStart.push_back(start);
        plan.bandMove.push_back(Round(band % 2 == 0 ? shift : -shift));
    }
    // Alternate bands move in opposite directions, so between them the frame is full.
    plan.covered = pic.rect();
    return plan;
}

} // namespace pelorix::effects
