// Effects that scale the picture along one or both axes: zooms, stretches, squashes and
// pushes. Each frame is a nearest-neighbour remap through two index maps.
#include "effects/effect_families.h"
#include "effects/raster_ops.h"

namespace pelorix::effects {

namespace {

// Magnification at the start of a zoom in or squash.
constexpr double StartMagnification = 5.0;

// Share of the picture that has arrived: grows during an entry, shrinks during an exit.
double Shown(const Motion& m) {
    return m.entry ? m.progress : 1.0 - m.progress;
}

// The whole picture squeezed into a centred span `shown` of its length.
AxisMap CentredSqueeze(int n, double shown) {
    AxisMap map(static_cast<std::size_t>(n));
    MapSpan(map, 0.5 * n * (1 - shown), n * shown, 0, n, n);
    return map;
}

// A centred span `shown` of the length showing the picture's middle magnified, the
// magnification falling to 1 as the span reaches the full length.
AxisMap CentredMagnified(int n, double shown) {
    const double magnification = 1 + (StartMagnification - 1) * (1 - shown);
    const double length = n * shown;
    const double source = length / magnification;
    AxisMap map(static_cast<std::size_t>(n));
    MapSpan(map, 0.5 * (n - length), length, 0.5 * (n - source), source, n);
    return map;
}

} // namespace

MotionPlan PlanZoomOut(const Motion& m) {
    const double shown = Shown(m);
    return RemapPlan(CentredSqueeze(m.picture.width(), shown),
                     CentredSqueeze(m.picture.height(), shown));
}

MotionPlan PlanZoomIn(const Motion& m) {
    const double shown = Shown(m);
    return RemapPlan(CentredMagnified(m.picture.width(), shown),
                     CentredMagnified(m.picture.height(), shown));
}

MotionPlan PlanSquash(const Motion& m) {
    const double shown = Shown(m);
    const int w = m.picture.width();
    const int h = m.picture.height();
    if (m.variant == 0)
        return RemapPlan(IdentityMap(w), CentredMagnified(h, shown));
    return RemapPlan(CentredMagnified(w, shown), IdentityMap(h));
}

MotionPlan PlanCentreStretch(const Motion& m) {
    const double shown = Shown(m);
    const int w = m.picture.width();
    const int h = m.picture.height();
    if (m.variant == 0)
        return RemapPlan(IdentityMap(w), CentredSqueeze(h, shown));
    return RemapPlan(CentredSqueeze(w, shown), IdentityMap(h));
}

MotionPlan PlanStretchToCentre(const Motion& m) {
    const double shown = Shown(m);
    const int w = m.picture.width();
    const int h = m.picture.height();
    const int half = h / 2;
    AxisMap rows(static_cast<std::size_t>(h));
    MapSpan(rows, 0, shown * half, 0, half, h);
    MapSpan(rows, h - shown * (h - half), shown * (h - half), half, h - half, h, true);
    return RemapPlan(IdentityMap(w), std::move(rows));
}

MotionPlan PlanPush(const Motion& m) {
    const int w = m.picture.width();
    const int h = m.picture.height();
    const double p = m.progress;
    // The picture is squeezed against its leading edge: it enters compressed into the band
    // it has covered, and leaves compressed into the band it has not yet left.
    const bool vertical = m.variant == Up || m.variant == Down;
    const int n = vertical ? h : w;
    const bool forward = m.variant == Down || m.variant == Right;
    double start, length;
    if (m.entry) {
        length = p * n;
        start = forward ? 0 : n - length;
    } else {
        length = (1 - p) * n;
        start = forward ? n - length : 0;
    }
    AxisMap moving(static_cast<std::size_t>(n));
    MapSpan(moving, start, length, 0, n, n);
    if (vertical)
        return RemapPlan(IdentityMap(w), std::move(moving));
    return RemapPlan(std::move(moving), IdentityMap(h));
}

} // namespace pelorix::effects
