#pragma once
// Effects that uncover the picture in place are described by a rank map: the moment (0..1) at
// which each pixel appears. An entry frame shows the pixels whose rank lies below the progress,
// an exit frame the others, so coverage can never go backwards and random orders are a prefix
// of one fixed order. Each family writes its map in one orientation (a prototype); flips and a
// transpose give the other directions.
#include <QSize>
#include <cstdint>
#include <memory>
#include <vector>

class QImage;

namespace pelorix::effects {

struct Orientation {
    bool transpose = false; // prototype x runs along the picture's y
    bool flipX = false;     // then mirrored left-right on the picture
    bool flipY = false;     // then mirrored top-bottom
};

// The prototype's view of the map: its own width and height (swapped when transposed) and a
// setter in its own coordinates. Values are any non-negative numbers; the map is scaled so the
// largest one becomes the last to appear.
class RankGrid {
  public:
    RankGrid(QSize pictureSize, Orientation orientation, std::uint32_t seed);

    int width() const { return w_; }
    int height() const { return h_; }
    std::uint32_t seed() const { return seed_; }
    void set(int x, int y, float rank) {
        int rx = orientation_.transpose ? y : x;
        int ry = orientation_.transpose ? x : y;
        if (orientation_.flipX)
            rx = pictureWidth_ - 1 - rx;
        if (orientation_.flipY)
            ry = pictureHeight_ - 1 - ry;
        ranks_[static_cast<std::size_t>(ry) * static_cast<std::size_t>(pictureWidth_) +
               static_cast<std::size_t>(rx)] = rank;
    }
    template <class F> void fill(F rankAt) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x)
                set(x, y, rankAt(x, y));
    }
    std::vector<float>& ranks() { return ranks_; }

  private:
    int w_, h_, pictureWidth_, pictureHeight_;
    Orientation orientation_;
    std::uint32_t seed_;
    std::vector<float> ranks_;
};

using RankPrototype = void (*)(RankGrid& grid);

// Position of pixel i's centre along a length of n pixels, in (0, 1).
inline float Along(int i, int n) {
    return (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
}

// Ranks quantised to 16 bits in picture order, with what each row allows the drawing to skip:
// its lowest and highest rank (a row entirely before or after the progress is one memset or
// memcpy), and whether its ranks rise or fall along it (then one split point divides it).
struct RankMap {
    enum class Order : std::uint8_t { Mixed, Rising, Falling };
    struct Row {
        std::uint16_t lowest = 0, highest = 0;
        Order order = Order::Mixed;
    };
    int width = 0;
    std::vector<std::uint16_t> ranks;
    std::vector<Row> rows;
};

// The map of one effect for one size and seed, built on first use and kept in a small cache
// (the show uses three effects at a time): six maps at most, and no more than 32 MB of them
// beyond the newest, as a photo on a large screen has maps of 14 MB. The map stays valid for
// its holder even if the cache lets it go meanwhile.
std::shared_ptr<const RankMap> CachedRankMap(int effect, RankPrototype prototype,
                                             Orientation orientation, bool reverse, QSize size,
                                             std::uint32_t seed);

// target = picture where the pixel's rank is below the progress (entry) or not below it (exit).
void DrawRanked(const RankMap& map, const QImage& picture, QImage& target, bool entry,
                double progress);

} // namespace pelorix::effects
