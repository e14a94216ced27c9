// Effects that turn the picture in depth: rotations about an edge seen in perspective, and
// rolls that unroll (or roll up) the picture like a blind round a shaded cylinder.
#include "imagecontrol/effects/effect_families.h"
#include "imagecontrol/effects/raster_ops.h"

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

void DrawRotate(const Motion& m) {
    const QImage& pic = m.picture;
    const int w = pic.width();
    const int h = pic.height();
    const double shown = m.entry ? m.progress : 1.0 - m.progress;
    const double angle = (1.0 - shown) * 0.5 * Pi;
    const bool aboutColumn = m.variant == 0 || m.variant == 1; // hinge on the left or right edge
    const bool hingeAtEnd = m.variant == 1 || m.variant == 3;
    const auto* source = reinterpret_cast<const std::uint32_t*>(pic.constBits());
    auto* target = reinterpret_cast<std::uint32_t*>(m.target.bits());
    const std::size_t sourceStride = static_cast<std::size_t>(pic.bytesPerLine()) / 4;
    const std::size_t targetStride = static_cast<std::size_t>(m.target.bytesPerLine()) / 4;
    if (aboutColumn) {
        const auto axis = TurnedAxis(w, angle, hingeAtEnd);
        const double cy = 0.5 * h;
        // Each column's picture row advances by a fixed 16.16 step per target row, so the inner
        // loop is an add, a range check and one lookup.
        std::vector<std::int32_t> row(static_cast<std::size_t>(w)), step(row.size());
        std::vector<int> column(row.size());
        for (int x = 0; x < w; ++x) {
            const auto k = static_cast<std::size_t>(x);
            const double inv = axis[k].inverseScale;
            step[k] = static_cast<std::int32_t>(std::lround(inv * 65536.0));
            row[k] = static_cast<std::int32_t>(std::lround((cy + (0.5 - cy) * inv) * 65536.0));
            column[k] = axis[k].source;
        }
        // The turned picture covers one run of columns; the rest of each row is cleared.
        int first = 0, last = w;
        while (first < w && column[static_cast<std::size_t>(first)] < 0)
            ++first;
        while (last > first && column[static_cast<std::size_t>(last - 1)] < 0)
            --last;
        const auto limit = static_cast<std::uint32_t>(h);
        for (int y = 0; y < h; ++y) {
            auto* dst = target + static_cast<std::size_t>(y) * targetStride;
            std::fill(dst, dst + first, 0u);
            std::fill(dst + last, dst + w, 0u);
            for (int x = first; x < last; ++x) {
                const auto k = static_cast<std::size_t>(x);
                const auto r = static_cast<std::uint32_t>(row[k] >> 16);
                row[k] += step[k];
                dst[x] =
                    r < limit ? source[r * sourceStride + static_cast<std::size_t>(column[k])] : 0u;
            }
        }
        return;
    }
    const auto axis = TurnedAxis(h, angle, hingeAtEnd);
    const double cx = 0.5 * w;
    for (int y = 0; y < h; ++y) {
        auto* dst = target + static_cast<std::size_t>(y) * targetStride;
        const Column& line = axis[static_cast<std::size_t>(y)];
        if (line.source < 0) {
            std::fill(dst, dst + w, 0u);
            continue;
        }
        const std::uint32_t* src = source + static_cast<std::size_t>(line.source) * sourceStride;
        const double inv = line.inverseScale;
        // Picture column of target column x: cx + (x + 0.5 - cx) * inv, in 16.16 steps.
        std::int64_t at = std::llround((cx + (0.5 - cx) * inv) * 65536.0);
        const std::int64_t stepX = std::llround(inv * 65536.0);
        const std::int64_t end = static_cast<std::int64_t>(w) << 16;
        for (int x = 0; x < w; ++x, at += stepX)
            dst[x] = (at >= 0 && at < end) ? src[at >> 16] : 0u;
    }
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

// Darkens a premultiplied pixel's colour, keeping its alpha.
std::uint32_t Shade(std::uint32_t pixel, std::uint32_t light256) {
    const std::uint32_t rb = (((pixel & 0x00FF00FFu) * light256) >> 8) & 0x00FF00FFu;
    const std::uint32_t g = (((pixel & 0x0000FF00u) * light256) >> 8) & 0x0000FF00u;
    return (pixel & 0xFF000000u) | rb | g;
}

} // namespace

void DrawRoll(const Motion& m) {
    const int w = m.picture.width();
    const int h = m.picture.height();
    const bool rows = m.variant == 0 || m.variant == 1;
    const bool backwards = m.variant == 1 || m.variant == 3;
    AxisMap map;
    std::vector<float> light;
    RollAxis(rows ? h : w, m.entry, m.progress, map, light);
    if (backwards)
        Flip(map, light);
    if (rows)
        Remap(m.picture, m.target, IdentityMap(w), map);
    else
        Remap(m.picture, m.target, map, IdentityMap(h));
    // Only the roll itself is shaded; it is a small share of the picture.
    std::vector<std::pair<int, std::uint32_t>> shaded;
    for (std::size_t i = 0; i < light.size(); ++i)
        if (light[i] < 1.0f)
            shaded.emplace_back(static_cast<int>(i), static_cast<std::uint32_t>(light[i] * 256.0f));
    if (rows) {
        for (const auto& [y, l] : shaded) {
            auto* line = reinterpret_cast<std::uint32_t*>(m.target.scanLine(y));
            for (int x = 0; x < w; ++x)
                line[x] = Shade(line[x], l);
        }
        return;
    }
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(m.target.scanLine(y));
        for (const auto& [x, l] : shaded)
            line[x] = Shade(line[x], l);
    }
}

} // namespace pelorix::effects
