#include "effects/raster_ops.h"

#include "effects/parallel_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>

namespace pelorix::effects {

void FillSpan(std::uint32_t* dst, std::size_t n, std::uint32_t value) {
    if (value == 0)
        std::memset(dst, 0, n * 4);
    else
        std::fill_n(dst, n, value);
}

// memcpy, except when the target lies just above the source modulo 4 KiB: then a forward copy
// makes every load wait for a store it only seems to depend on (the processor compares the low
// 12 address bits), which costs a slid picture five times its copy. Copying backwards avoids it.
void CopySpan(std::uint32_t* dst, const std::uint32_t* src, std::size_t bytes) {
    const auto gap =
        (reinterpret_cast<std::uintptr_t>(dst) - reinterpret_cast<std::uintptr_t>(src)) & 4095u;
    if (gap == 0 || gap >= 512 || bytes < 1024) {
        std::memcpy(dst, src, bytes);
        return;
    }
    auto* to = reinterpret_cast<unsigned char*>(dst);
    const auto* from = reinterpret_cast<const unsigned char*>(src);
    std::size_t left = bytes;
    while (left >= 32) {
        left -= 32;
        std::memcpy(to + left, from + left, 32);
    }
    std::memcpy(to, from, left);
}

void Uncovered::fill(std::uint32_t* line, int y, int x, std::size_t n) const {
    if (n == 0)
        return;
    if (bits_)
        CopySpan(line + x, row(y) + x, n * 4);
    else
        FillSpan(line + x, n, empty_);
}

void FillRect(QImage& target, QRect clip, const Uncovered& uncovered) {
    clip &= target.rect();
    const PixelRows rows(target);
    ForRowBands(clip.top(), clip.top() + clip.height(), clip.width(), [&](int first, int last) {
        for (int y = first; y < last; ++y)
            uncovered.fill(rows[y], y, clip.left(), static_cast<std::size_t>(clip.width()));
    });
}

void MapSpan(AxisMap& map, double start, double length, double sourceStart, double sourceLength,
             int pictureLength, bool keep) {
    const int n = static_cast<int>(map.size());
    if (!keep)
        std::fill(map.begin(), map.end(), -1);
    if (length <= 0 || sourceLength <= 0)
        return;
    const int first = std::max(0, static_cast<int>(std::floor(start)));
    const int last = std::min(n, static_cast<int>(std::ceil(start + length)));
    const int lowest = std::max(0, static_cast<int>(std::floor(sourceStart)));
    const int highest =
        std::min(pictureLength - 1, static_cast<int>(std::ceil(sourceStart + sourceLength)) - 1);
    for (int i = first; i < last; ++i) {
        const double t = (i + 0.5 - start) / length;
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

AxisMap ShiftMap(int n, int shift) {
    AxisMap map = NoneMap(n);
    for (int i = std::max(0, shift); i < std::min(n, n + shift); ++i)
        map[static_cast<std::size_t>(i)] = i - shift;
    return map;
}

void Remap(const QImage& picture, QImage& target, const AxisMap& columns, const AxisMap& rows,
           QRect clip, const Uncovered& uncovered) {
    const int x0 = clip.left();
    const int x1 = clip.left() + clip.width();
    // A run of consecutive picture columns is one memcpy; most maps are a few such runs.
    struct Run {
        int to, from, length;
    };
    std::vector<Run> runs;
    for (int x = x0; x < x1;) {
        const int from = columns[static_cast<std::size_t>(x)];
        int length = 1;
        if (from >= 0) {
            while (x + length < x1 &&
                   columns[static_cast<std::size_t>(x + length)] == from + length)
                ++length;
        } else {
            while (x + length < x1 && columns[static_cast<std::size_t>(x + length)] < 0)
                ++length;
        }
        runs.push_back({x, from, length});
        x += length;
    }
    // Squeezed or magnified maps are mostly one-pixel runs: a plain gather is quicker then.
    const bool gather = runs.size() > static_cast<std::size_t>(clip.width() / 4);
    const PixelRows targetRows(target);
    const ConstPixelRows pictureRows(picture);
    ForRowBands(clip.top(), clip.top() + clip.height(), clip.width(), [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            std::uint32_t* dst = targetRows[y];
            const int row = rows[static_cast<std::size_t>(y)];
            if (row < 0) {
                uncovered.fill(dst, y, x0, static_cast<std::size_t>(x1 - x0));
                continue;
            }
            const std::uint32_t* src = pictureRows[row];
            if (gather) {
                const std::uint32_t* back = uncovered.row(y);
                for (int x = x0; x < x1; ++x) {
                    const int c = columns[static_cast<std::size_t>(x)];
                    dst[x] = c >= 0 ? src[c] : uncovered.at(back, x);
                }
                continue;
            }
            for (const Run& run : runs) {
                if (run.from < 0)
                    uncovered.fill(dst, y, run.to, static_cast<std::size_t>(run.length));
                else if (run.length == 1)
                    dst[run.to] = src[run.from];
                else
                    CopySpan(dst + run.to, src + run.from,
                             static_cast<std::size_t>(run.length) * 4);
            }
        }
    });
}

QRect MappedBounds(const AxisMap& columns, const AxisMap& rows) {
    auto range = [](const AxisMap& map) {
        const auto first = std::find_if(map.begin(), map.end(), [](int v) { return v >= 0; });
        if (first == map.end())
            return std::pair{0, -1};
        const auto last = std::find_if(map.rbegin(), map.rend(), [](int v) { return v >= 0; });
        return std::pair{static_cast<int>(first - map.begin()),
                         static_cast<int>(map.rend() - last) - 1};
    };
    const auto [left, right] = range(columns);
    const auto [top, bottom] = range(rows);
    if (right < left || bottom < top)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace pelorix::effects
