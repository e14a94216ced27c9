#include "imagecontrol/effects/raster_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>

namespace pelorix::effects {

void ClearImage(QImage& target) {
    for (int y = 0; y < target.height(); ++y)
        std::memset(target.scanLine(y), 0, static_cast<std::size_t>(target.width()) * 4);
}

// memcpy, except when the target lies just above the source modulo 4 KiB: then a forward copy
// makes every load wait for a store it only seems to depend on (the processor compares the low
// 12 address bits), which costs a slid picture five times its copy. Copying backwards avoids it.
void CopySpan(std::uint32_t* dst, const std::uint32_t* src, std::size_t bytes) {
    // Unsigned subtraction wraps, so the masked gap is right even when dst lies below src: a dst
    // 4000 bytes below gives a gap of 96.
    const auto gap =
        (reinterpret_cast<std::uintptr_t>(dst) - reinterpret_cast<std::uintptr_t>(src)) & 4095u;
    if (gap == 0 || gap >= 512 || bytes < 1024) {
        std::memcpy(dst, src, bytes);
        return;
    }
    auto* to = reinterpret_cast<unsigned char*>(dst);
    const auto* from = reinterpret_cast<const unsigned char*>(src);
    std::size_t left = bytes;
    // Whole 32-byte blocks go from the end down, and the remainder at the front goes last: 1100
    // bytes are 34 blocks, then the first 12 bytes. The two spans must not overlap, since each
    // piece is a memcpy.
    while (left >= 32) {
        left -= 32;
        std::memcpy(to + left, from + left, 32);
    }
    std::memcpy(to, from, left);
}

void CopyRect(const QImage& picture, QRect from, QImage& target, QPoint to) {
    from &= picture.rect();
    QRect landed(to, from.size());
    // Where the rectangle would land outside the target, cut the source to match.
    const QRect visible = landed & target.rect();
    if (visible.isEmpty())
        return;
    const QPoint shift = visible.topLeft() - landed.topLeft();
    const int left = from.left() + shift.x();
    const int top = from.top() + shift.y();
    const auto bytes = static_cast<std::size_t>(visible.width()) * 4;
    for (int row = 0; row < visible.height(); ++row) {
        const auto* src =
            reinterpret_cast<const std::uint32_t*>(picture.constScanLine(top + row)) + left;
        auto* dst =
            reinterpret_cast<std::uint32_t*>(target.scanLine(visible.top() + row)) + visible.left();
        CopySpan(dst, src, bytes);
    }
}

void MapSpan(AxisMap& map, double start, double length, double sourceStart, double sourceLength,
             int pictureLength, bool keep) {
    const int n = static_cast<int>(map.size());
    if (!keep)
        std::fill(map.begin(), map.end(), -1);
    // This comes after the clearing above, so an empty span still leaves a map of -1, or the
    // earlier content with `keep`.
    if (length <= 0 || sourceLength <= 0)
        return;
    const int first = std::max(0, static_cast<int>(std::floor(start)));
    const int last = std::min(n, static_cast<int>(std::ceil(start + length)));
    const int lowest = std::max(0, static_cast<int>(std::floor(sourceStart)));
    // These limits also hold when the source span reaches past the picture: positions outside it
    // then repeat the edge pixel instead of becoming -1.
    const int highest =
        std::min(pictureLength - 1, static_cast<int>(std::ceil(sourceStart + sourceLength)) - 1);
    for (int i = first; i < last; ++i) {
        // Sampling is at pixel centres: 8 source pixels squeezed into 4 from 0 give t = 0.125,
        // 0.375, 0.625 and 0.875, so columns 1, 3, 5 and 7.
        const double t = (i + 0.5 - start) / length;
        // Rounding outwards can include a pixel whose centre is outside the span: with start 0.6,
        // pixel 0 has its centre at 0.5 and is skipped.
        if (t < 0 || t >= 1)
            continue;
        const int source = static_cast<int>(std::floor(sourceStart + t * sourceLength));
        map[static_cast<std::size_t>(i)] = std::clamp(source, lowest, highest);
    }
}

AxisMap NoneMap(int n) {
    return AxisMap(static_cast<std::size_t>(std::max(0, n)), -1);
}

AxisMap IdentityMap(int n) {
    AxisMap map(static_cast<std::size_t>(std::max(0, n)));
    std::iota(map.begin(), map.end(), 0);
    return map;
}

void Remap(const QImage& picture, QImage& target, const AxisMap& columns, const AxisMap& rows) {
    const int w = target.width();
    const int h = target.height();
    // A run of consecutive picture columns is one memcpy; most maps are a few such runs.
    struct Run {
        int to, from, length;
    };
    std::vector<Run> runs;
    for (int x = 0; x < w;) {
        const int from = columns[static_cast<std::size_t>(x)];
        int length = 1;
        if (from >= 0) {
            while (x + length < w && columns[static_cast<std::size_t>(x + length)] == from + length)
                ++length;
        } else {
            while (x + length < w && columns[static_cast<std::size_t>(x + length)] < 0)
                ++length;
        }
        runs.push_back({x, from, length});
        x += length;
    }
    // Squeezed or magnified maps are mostly one-pixel runs: a plain gather is quicker then.
    const bool gather = runs.size() > static_cast<std::size_t>(w / 4);
    for (int y = 0; y < h; ++y) {
        auto* dst = reinterpret_cast<std::uint32_t*>(target.scanLine(y));
        const int row = rows[static_cast<std::size_t>(y)];
        if (row < 0) {
            std::memset(dst, 0, static_cast<std::size_t>(w) * 4);
            continue;
        }
        const auto* src = reinterpret_cast<const std::uint32_t*>(picture.constScanLine(row));
        if (gather) {
            for (int x = 0; x < w; ++x) {
                const int c = columns[static_cast<std::size_t>(x)];
                dst[x] = c >= 0 ? src[c] : 0u;
            }
            continue;
        }
        for (const Run& run : runs) {
            if (run.from < 0)
                std::memset(dst + run.to, 0, static_cast<std::size_t>(run.length) * 4);
            else if (run.length == 1)
                dst[run.to] = src[run.from];
            else
                CopySpan(dst + run.to, src + run.from, static_cast<std::size_t>(run.length) * 4);
        }
    }
}

} // namespace pelorix::effects
