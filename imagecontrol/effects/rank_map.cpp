#include "imagecontrol/effects/rank_map.h"
#include "imagecontrol/effects/raster_ops.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>

namespace pelorix::effects {

RankGrid::RankGrid(QSize pictureSize, Orientation orientation, std::uint32_t seed)
    : w_(orientation.transpose ? pictureSize.height() : pictureSize.width()),
      h_(orientation.transpose ? pictureSize.width() : pictureSize.height()),
      pictureWidth_(pictureSize.width()), pictureHeight_(pictureSize.height()),
      orientation_(orientation), seed_(seed),
      ranks_(static_cast<std::size_t>(pictureSize.width()) *
                 static_cast<std::size_t>(pictureSize.height()),
             0.0f) {}

namespace {

RankMap BuildRankMap(RankPrototype prototype, Orientation orientation, bool reverse, QSize size,
                     std::uint32_t seed) {
    RankGrid grid(size, orientation, seed);
    prototype(grid);
    const std::vector<float>& ranks = grid.ranks();
    const float top = ranks.empty() ? 0.0f : *std::max_element(ranks.begin(), ranks.end());
    const float scale = top > 0 ? 65536.0f / top : 0.0f;
    RankMap map;
    map.width = size.width();
    map.ranks.resize(ranks.size());
    for (std::size_t i = 0; i < ranks.size(); ++i) {
        const float q = std::min(65535.0f, std::floor(std::max(0.0f, ranks[i]) * scale));
        const auto rank = static_cast<std::uint16_t>(q);
        map.ranks[i] = reverse ? static_cast<std::uint16_t>(65535 - rank) : rank;
    }
    const auto w = static_cast<std::size_t>(size.width());
    map.rows.resize(static_cast<std::size_t>(size.height()));
    for (std::size_t y = 0; y < map.rows.size(); ++y) {
        const auto first = map.ranks.begin() + static_cast<std::ptrdiff_t>(y * w);
        const auto last = first + static_cast<std::ptrdiff_t>(w);
        RankMap::Row& row = map.rows[y];
        const auto [low, high] = std::minmax_element(first, last);
        row.lowest = *low;
        row.highest = *high;
        if (std::is_sorted(first, last))
            row.order = RankMap::Order::Rising;
        else if (std::is_sorted(first, last, std::greater<>()))
            row.order = RankMap::Order::Falling;
    }
    return map;
}

struct CacheEntry {
    int effect;
    QSize size;
    std::uint32_t seed;
    std::shared_ptr<const RankMap> map;
};

constexpr std::size_t CacheCapacity = 6;
// Maps at the size of a photo on a large screen take 14 MB each: beyond this the oldest go
// (the newest always stays).
constexpr std::size_t CacheBytes = 32u * 1024 * 1024;

std::size_t BytesOf(const RankMap& map) {
    return map.ranks.size() * sizeof(map.ranks[0]) + map.rows.size() * sizeof(map.rows[0]);
}

} // namespace

std::shared_ptr<const RankMap> CachedRankMap(int effect, RankPrototype prototype,
                                             Orientation orientation, bool reverse, QSize size,
                                             std::uint32_t seed) {
    static std::mutex guard;
    static std::list<CacheEntry> cache; // most recently used first
    std::lock_guard lock(guard);
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->effect == effect && it->size == size && it->seed == seed) {
            cache.splice(cache.begin(), cache, it);
            return cache.front().map;
        }
    }
    cache.push_front({effect, size, seed,
                      std::make_shared<const RankMap>(
                          BuildRankMap(prototype, orientation, reverse, size, seed))});
    std::size_t bytes = 0;
    for (const CacheEntry& entry : cache)
        bytes += BytesOf(*entry.map);
    while (cache.size() > 1 && (cache.size() > CacheCapacity || bytes > CacheBytes)) {
        bytes -= BytesOf(*cache.back().map);
        cache.pop_back();
    }
    return cache.front().map;
}

void DrawRanked(const RankMap& map, const QImage& picture, QImage& target, bool entry,
                double progress) {
    const int w = picture.width();
    const int h = picture.height();
    const auto threshold =
        static_cast<std::uint32_t>(std::lround(std::clamp(progress, 0.0, 1.0) * 65536.0));
    const auto bytes = static_cast<std::size_t>(w) * 4;
    // Exit keeps the pixels whose rank is at or above the threshold: flipping every mask bit
    // turns "below" into "not below" without a branch in the loop.
    const std::uint32_t flip = entry ? 0u : ~0u;
    for (int y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y));
        auto* dst = reinterpret_cast<std::uint32_t*>(target.scanLine(y));
        const std::uint16_t* rank = map.ranks.data() + static_cast<std::size_t>(y) * w;
        const RankMap::Row& row = map.rows[static_cast<std::size_t>(y)];
        // Rows wholly shown or wholly hidden.
        const bool noneBelow = threshold <= row.lowest;
        const bool allBelow = threshold > row.highest;
        if (noneBelow || allBelow) {
            if (allBelow == entry)
                CopySpan(dst, src, bytes);
            else
                std::memset(dst, 0, bytes);
            continue;
        }
        if (row.order != RankMap::Order::Mixed) {
            // The pixels below the threshold are a prefix (rising) or a suffix (falling).
            const bool rising = row.order == RankMap::Order::Rising;
            const std::uint16_t* split =
                rising ? std::lower_bound(rank, rank + w, threshold)
                       : std::lower_bound(rank, rank + w, threshold,
                                          [](std::uint32_t r, std::uint32_t t) { return r >= t; });
            const auto cut = static_cast<std::size_t>(split - rank);
            // [0, cut) is below the threshold when rising, [cut, w) when falling.
            const bool showFirst = rising == entry;
            const std::size_t firstBytes = cut * 4;
            if (showFirst) {
                CopySpan(dst, src, firstBytes);
                std::memset(dst + cut, 0, bytes - firstBytes);
            } else {
                std::memset(dst, 0, firstBytes);
                CopySpan(dst + cut, src + cut, bytes - firstBytes);
            }
            continue;
        }
        for (int x = 0; x < w; ++x) {
            const std::uint32_t below = 0u - static_cast<std::uint32_t>(rank[x] < threshold);
            dst[x] = src[x] & (below ^ flip);
        }
    }
}

} // namespace pelorix::effects
