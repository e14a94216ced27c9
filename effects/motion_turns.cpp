// Effects that turn the picture in depth: rotations about an edge seen in perspective, and
// rolls that unroll (or roll up) the picture like a blind round a shaded cylinder.
#include "effects/effect_families.h"
#include "effects/raster_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

namespace pelorix::effects {

namespace {

constexpr double Pi = std::numbers::pi;
// Viewer distance from the picture plane, in picture lengths along the turning axis.
constexpr double ViewerDistance = 2.0;
// Largest roll diameter as a share of the picture's length along the rolling axis.
constexpr double RollDiameter = 0.2;

struct Column {
    int source = -1;         // picture column (or row), -1 for none
    double inverseScale = 1; // perspective shrink of the other axis, inverted
};

// For a picture of `length` turned by `angle` about its edge at position 0, where each target
// position along the axis comes from, seen from ViewerDistance * length away.
std::vector<Column> TurnedAxis(int length, double angle, bool hingeAtEnd) {
    std::vector<Column> axis(static_cast<std::size_t>(length));
    const double f = ViewerDistance * length;
    const double c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < length; ++i) {
        const double fromHinge = (hingeAtEnd ? length - 1 - i : i) + 0.5;
        const double denominator = f * c - fromHinge * s;
        if (denominator <= 0)
            continue;
        const double along = fromHinge * f / denominator;
        if (along >= length)
            continue;
        const int source = static_cast<int>(along);
        Column& col = axis[static_cast<std::size_t>(i)];
        col.source = hingeAtEnd ? length - 1 - source : source;
        col.inverseScale = (f + along * s) / f;
    }
    return axis;
}

} // namespace

MotionPlan PlanRotate(const Motion& m) {
    const QImage& pic = m.picture;
    const int w = pic.width();
    const int h = pic.height();
    const double shown = m.entry ? m.progress : 1.0 - m.progress;
    const double angle = (1.0 - shown) * 0.5 * Pi;
    const bool aboutColumn = m.variant == 0 || m.variant == 1; // hinge on the left or right edge
    const bool hingeAtEnd = m.variant == 1 || m.variant == 3;
    MotionPlan plan;
    plan.kind = MotionPlan::Kind::Turn;
    plan.aboutColumn = aboutColumn;
    const int n = aboutColumn ? w : h;
    const auto axis = TurnedAxis(n, angle, hingeAtEnd);
    // Across the turning axis the picture shrinks in perspective about its centre line: target
    // position i + 0.5 reads centre + (i + 0.5 - centre) * inverseScale, in 16.16 steps.
    const double centre = 0.5 * (aboutColumn ? h : w);
    plan.source.resize(static_cast<std::size_t>(n));
    plan.start.resize(static_cast<std::size_t>(n));
    plan.step.resize(static_cast<std::size_t>(n));
    int first = n, last = -1;
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const double inv = axis[k].inverseScale;
        plan.source[k] = axis[k].source;
        plan.step[k] = std::llround(inv * 65536.0);
        plan.start[k] = std::llround((centre + (0.5 - centre) * inv) * 65536.0);
        if (axis[k].source >= 0) {
            first = std::min(first, i);
            last = i;
        }
    }
    if (last < 0)
        return plan;
    // The turned picture covers one run of columns (or rows), all of the other axis at most.
    plan.covered =
        aboutColumn ? QRect(first, 0, last - first + 1, h) : QRect(0, first, w, last - first + 1);
    return plan;
}

namespace {

// Along the rolling axis of length n, moving forward (towards n): where each position comes
// from and how much light it gets (1 on the flat picture, darker round the roll's sides).
void RollAxis(int n, bool entry, double progress, AxisMap& map, std::vector<float>& light) {
    map.assign(static_cast<std::size_t>(n), -1);
    light.assign(static_cast<std::size_t>(n), 1.0f);
    const double edge = progress * n;
    const double diameter = std::min(RollDiameter * n * std::sin(Pi * progress), n - edge);
    const int flatFrom = entry ? 0 : static_cast<int>(std::ceil(edge + diameter));
    const int flatTo = entry ? static_cast<int>(std::floor(edge)) : n;
    for (int i = std::max(0, flatFrom); i < std::min(n, flatTo); ++i)
        map[static_cast<std::size_t>(i)] = i;
    if (diameter < 1)
        return;
    const int first = std::max(0, static_cast<int>(std::floor(edge)));
    const int last = std::min(n, static_cast<int>(std::ceil(edge + diameter)));
    for (int i = first; i < last; ++i) {
        const double t = std::clamp(2 * (i + 0.5 - edge) / diameter - 1, -1.0, 1.0);
        const double phi = std::asin(t); // -pi/2 at the roll's near side, pi/2 at its far side
        // Arc length round the front of the roll: the part of the picture wound on it.
        const double arc = (phi + 0.5 * Pi) * 0.5 * diameter;
        const double source = entry ? edge + arc : edge + diameter - arc;
        const int s = static_cast<int>(source);
        if (s < 0 || s >= n)
            continue;
        map[static_cast<std::size_t>(i)] = s;
        light[static_cast<std::size_t>(i)] = static_cast<float>(0.45 + 0.55 * std::cos(phi));
    }
}

void Flip(AxisMap& map, std::vector<float>& light) {
    const int n = static_cast<int>(map.size());
    std::reverse(map.begin(), map.end());
    std::reverse(light.begin(), light.end());
    for (int& v : map)
        if (v >= 0)
            v = n - 1 - v;
}

} // namespace

MotionPlan PlanRoll(const Motion& m) {
    const int w = m.picture.width();
    const int h = m.picture.height();
    const bool rows = m.variant == 0 || m.variant == 1;
    const bool backwards = m.variant == 1 || m.variant == 3;
    AxisMap map;
    std::vector<float> light;
    RollAxis(rows ? h : w, m.entry, m.progress, map, light);
    if (backwards)
        Flip(map, light);
    MotionPlan plan = rows ? RemapPlan(IdentityMap(w), std::move(map))
                           : RemapPlan(std::move(map), IdentityMap(h));
    // Only the roll itself is shaded; it is a small share of the picture.
    plan.shadeRows = rows;
    for (std::size_t i = 0; i < light.size(); ++i)
        if (light[i] < 1.0f)
            plan.shade.emplace_back(static_cast<int>(i),
                                    static_cast<std::uint32_t>(light[i] * 256.0f));
    return plan;
}

} // namespace pelorix::effects
