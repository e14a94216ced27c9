#include "effects/rank_map.h"
#include "effects/parallel_rows.h"
#include "effects/raster_ops.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>

namespace pelorix::effects {

RankGrid::RankGrid(QSize pictureSize, Orientation orientation, std::uint32_t seed, double scale,
                   RankMap& map)
    : w_(orientation.transpose ? pictureSize.height() : pictureSize.width()),
      h_(orientation.transpose ? pictureSize.width() : pictureSize.height()),
      pictureWidth_(pictureSize.width()), pictureHeight_(pictureSize.height()),
      orientation_(orientation), seed_(seed), scale_(scale), map_(map) {}

std::uint16_t* RankGrid::rowOfMap(int y) {
    return map_.ranks.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(map_.width);
}

void RankGrid::mirror(int y) {
    std::uint16_t* row = rowOfMap(y);
    const int w = pictureWidth_;
    const int other = pictureHeight_ - 1 - y;
    if (symmetry_ == Symmetry::HalfTurn) {
        if (other != y)
            std::reverse_copy(row, row + w, rowOfMap(other));
        return;
    }
    for (int x = (w + 1) / 2; x < w; ++x)
        row[x] = row[w - 1 - x];
    if (other != y)
        std::memcpy(rowOfMap(other), row, static_cast<std::size_t>(w) * sizeof(std::uint16_t));
}

void RankGrid::describeBlocks(int y) {
    const std::uint16_t* row = rowOfMap(y);
    const std::uint16_t* end = row + map_.width;
    RankMap::Range* ranges = map_.blocks.data() + static_cast<std::size_t>(y) *
                                                      static_cast<std::size_t>(map_.blocksPerRow);
    for (int b = 0; b < map_.blocksPerRow; ++b) {
        const std::uint16_t* from = row + (static_cast<std::ptrdiff_t>(b) << RankMap::BlockShift);
        const std::uint16_t* to = std::min(end, from + (1 << RankMap::BlockShift));
        const auto [low, high] = std::minmax_element(from, to);
        ranges[b] = {*low, *high};
    }
}

namespace {

void Describe(RankMap& map, bool reverse, int height) {
    const auto w = static_cast<std::size_t>(map.width);
    const auto blocks = static_cast<std::size_t>(map.blocksPerRow);
    ForRowBands(0, height, map.width * 2, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const auto begin = map.ranks.begin() + static_cast<std::ptrdiff_t>(y * w);
            const auto end = begin + static_cast<std::ptrdiff_t>(w);
            RankMap::Range* blockRanges = map.blocks.data() + static_cast<std::size_t>(y) * blocks;
            if (reverse) {
                for (auto it = begin; it != end; ++it)
                    *it = static_cast<std::uint16_t>(65535 - *it);
                for (std::size_t b = 0; b < blocks; ++b)
                    blockRanges[b] = {static_cast<std::uint16_t>(65535 - blockRanges[b].highest),
                                      static_cast<std::uint16_t>(65535 - blockRanges[b].lowest)};
            }
            RankMap::Row& row = map.rows[static_cast<std::size_t>(y)];
            row.lowest = 65535;
            row.highest = 0;
            for (std::size_t b = 0; b < blocks; ++b) {
                row.lowest = std::min(row.lowest, blockRanges[b].lowest);
                row.highest = std::max(row.highest, blockRanges[b].highest);
            }
            if (std::is_sorted(begin, end))
                row.order = RankMap::Order::Rising;
            else if (std::is_sorted(begin, end, std::greater<>()))
                row.order = RankMap::Order::Falling;
        }
    });
}

RankMap BuildRankMap(RankPrototype prototype, Orientation orientation, bool reverse, QSize size,
                     std::uint32_t seed, double scale) {
    RankMap map;
    map.width = size.width();
    map.blocksPerRow = (size.width() + (1 << RankMap::BlockShift) - 1) >> RankMap::BlockShift;
    map.ranks.resize(static_cast<std::size_t>(size.width()) *
                     static_cast<std::size_t>(size.height()));
    map.rows.resize(static_cast<std::size_t>(size.height()));
    map.blocks.resize(static_cast<std::size_t>(map.blocksPerRow) *
                      static_cast<std::size_t>(size.height()));
    RankGrid grid(size, orientation, seed, scale, map);
    prototype(grid);
    Describe(map, reverse, size.height());
    return map;
}

struct CacheEntry {
    int effect;
    QSize size;
    std::uint32_t seed;
    double scale;
    std::shared_ptr<const RankMap> map;
};

// Rows of a band of the change region.
constexpr int ChangeBand = 32;

// Room for two maps of the 4K stage (12 MB each: the chosen effect's and the title's) or of a
// photo on a large screen (14 MB), new one included, or for several smaller ones; six at most.
constexpr std::size_t CacheBytes = 32u << 20;
constexpr std::size_t CacheCapacity = 6;

std::uint32_t Threshold(double progress) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(progress, 0.0, 1.0) * 65536.0));
}

} // namespace

std::shared_ptr<const RankMap> CachedRankMap(int effect, RankPrototype prototype,
                                             Orientation orientation, bool reverse, QSize size,
                                             std::uint32_t seed, double scale) {
    static std::mutex guard;
    static std::list<CacheEntry> cache; // most recently used first
    std::lock_guard lock(guard);
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->effect == effect && it->size == size && it->seed == seed && it->scale == scale) {
            cache.splice(cache.begin(), cache, it);
            return cache.front().map;
        }
    }
    // The older maps go first, so that a new one is never built beside a full cache.
    const std::size_t needed = static_cast<std::size_t>(size.width()) *
                               static_cast<std::size_t>(std::max(0, size.height())) * 2;
    auto held = [&] {
        std::size_t bytes = 0;
        for (const CacheEntry& entry : cache)
            bytes += entry.map->bytes();
        return bytes;
    };
    while (!cache.empty() && (held() + needed > CacheBytes || cache.size() >= CacheCapacity))
        cache.pop_back();
    cache.push_front({effect, size, seed, scale,
                      std::make_shared<const RankMap>(
                          BuildRankMap(prototype, orientation, reverse, size, seed, scale))});
    return cache.front().map;
}

void DrawRanked(const RankMap& map, const QImage& picture, QImage& target, bool entry,
                double progress, QRect clip, const Uncovered& uncovered) {
    const int w = picture.width();
    const std::uint32_t threshold = Threshold(progress);
    const int x0 = clip.left();
    const int x1 = clip.left() + clip.width();
    // Exit keeps the pixels whose rank is at or above the threshold: flipping every mask bit
    // turns "below" into "not below" without a branch in the loop.
    const std::uint32_t flip = entry ? 0u : ~0u;
    const ConstPixelRows pictureRows(picture);
    const PixelRows targetRows(target);
    ForRowBands(clip.top(), clip.top() + clip.height(), clip.width(), [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const std::uint32_t* src = pictureRows[y];
            std::uint32_t* dst = targetRows[y];
            const std::uint16_t* rank = map.ranks.data() + static_cast<std::size_t>(y) * w;
            const RankMap::Row& row = map.rows[static_cast<std::size_t>(y)];
            // [from, to) shown (true) or empty.
            auto span = [&](int from, int to, bool shown) {
                from = std::max(from, x0);
                to = std::min(to, x1);
                if (from >= to)
                    return;
                const auto n = static_cast<std::size_t>(to - from);
                if (shown)
                    CopySpan(dst + from, src + from, n * 4);
                else
                    uncovered.fill(dst, y, from, n);
            };
            // Rows wholly shown or wholly hidden.
            const bool noneBelow = threshold <= row.lowest;
            const bool allBelow = threshold > row.highest;
            if (noneBelow || allBelow) {
                span(0, w, allBelow == entry);
                continue;
            }
            if (row.order != RankMap::Order::Mixed) {
                // The pixels below the threshold are a prefix (rising) or a suffix (falling).
                const bool rising = row.order == RankMap::Order::Rising;
                const std::uint16_t* split =
                    rising
                        ? std::lower_bound(rank, rank + w, threshold)
                        : std::lower_bound(rank, rank + w, threshold,
                                           [](std::uint32_t r, std::uint32_t t) { return r >= t; });
                const auto cut = static_cast<int>(split - rank);
                // [0, cut) is below the threshold when rising, [cut, w) when falling.
                const bool showFirst = rising == entry;
                span(0, cut, showFirst);
                span(cut, w, !showFirst);
                continue;
            }
            const RankMap::Range* blocks =
                map.blocks.data() + static_cast<std::size_t>(y) * map.blocksPerRow;
            for (int b = x0 >> RankMap::BlockShift; b <= (x1 - 1) >> RankMap::BlockShift; ++b) {
                const int from = std::max(x0, b << RankMap::BlockShift);
                const int to = std::min(x1, (b + 1) << RankMap::BlockShift);
                const RankMap::Range& range = blocks[b];
                if (threshold <= range.lowest || threshold > range.highest) {
                    span(from, to, (threshold > range.highest) == entry);
                    continue;
                }
                if (const std::uint32_t* back = uncovered.row(y)) {
                    for (int x = from; x < to; ++x) {
                        const std::uint32_t keep =
                            (0u - static_cast<std::uint32_t>(rank[x] < threshold)) ^ flip;
                        dst[x] = (src[x] & keep) | (back[x] & ~keep);
                    }
                    continue;
                }
                const std::uint32_t empty = uncovered.empty();
                for (int x = from; x < to; ++x) {
                    const std::uint32_t keep =
                        (0u - static_cast<std::uint32_t>(rank[x] < threshold)) ^ flip;
                    dst[x] = (src[x] & keep) | (empty & ~keep);
                }
            }
        }
    });
}

QRegion RankedChange(const RankMap& map, double from, double to) {
    const std::uint32_t low = std::min(Threshold(from), Threshold(to));
    const std::uint32_t high = std::max(Threshold(from), Threshold(to));
    // A pixel changes when its rank lies in [low, high).
    if (low == high)
        return {};
    const int w = map.width;
    const int h = static_cast<int>(map.rows.size());
    const int blockWidth = 1 << RankMap::BlockShift;
    // By bands of rows, the spans of columns that change in any of the band's rows: a ring or
    // a diagonal changes a thin line, not its whole bounding box.
    QRegion region;
    std::vector<std::pair<int, int>> spans;
    for (int top = 0; top < h; top += ChangeBand) {
        const int bottom = std::min(h, top + ChangeBand);
        spans.clear();
        for (int y = top; y < bottom; ++y) {
            const RankMap::Row& row = map.rows[static_cast<std::size_t>(y)];
            if (row.highest < low || row.lowest >= high)
                continue;
            const std::uint16_t* rank = map.ranks.data() + static_cast<std::size_t>(y) * w;
            if (row.order == RankMap::Order::Rising) {
                spans.emplace_back(static_cast<int>(std::lower_bound(rank, rank + w, low) - rank),
                                   static_cast<int>(std::lower_bound(rank, rank + w, high) - rank));
                continue;
            }
            if (row.order == RankMap::Order::Falling) {
                auto atOrAbove = [](std::uint32_t r, std::uint32_t t) { return r >= t; };
                spans.emplace_back(
                    static_cast<int>(std::lower_bound(rank, rank + w, high, atOrAbove) - rank),
                    static_cast<int>(std::lower_bound(rank, rank + w, low, atOrAbove) - rank));
                continue;
            }
            const RankMap::Range* blocks =
                map.blocks.data() + static_cast<std::size_t>(y) * map.blocksPerRow;
            for (int b = 0; b < map.blocksPerRow; ++b)
                if (blocks[b].highest >= low && blocks[b].lowest < high)
                    spans.emplace_back(b * blockWidth, std::min(w, (b + 1) * blockWidth));
        }
        if (spans.empty())
            continue;
        // Spans a few pixels apart go together: fewer, slightly larger pieces paint faster.
        std::sort(spans.begin(), spans.end());
        int start = spans.front().first, end = spans.front().second;
        for (const auto& [spanFrom, spanTo] : spans) {
            if (spanFrom > end + blockWidth) {
                if (end > start)
                    region += QRect(start, top, end - start, bottom - top);
                start = spanFrom;
            }
            end = std::max(end, spanTo);
        }
        if (end > start)
            region += QRect(start, top, end - start, bottom - top);
    }
    return region;
}

} // namespace pelorix::effects
