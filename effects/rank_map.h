#pragma once
// Effects that uncover the picture in place are described by a rank map: the moment (0..1) at
// which each pixel appears. An entry frame shows the pixels whose rank lies below the progress,
// an exit frame the others, so coverage can never go backwards and random orders are a prefix
// of one fixed order. Each family writes its map in one orientation (a prototype); flips and a
// transpose give the other directions.
#include "effects/parallel_rows.h"
#include "effects/raster_ops.h"

#include <QRect>
#include <QRegion>
#include <QSize>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QImage;

namespace pelorix::effects {

struct Orientation {
    bool transpose = false; // prototype x runs along the picture's y
    bool flipX = false;     // then mirrored left-right on the picture
    bool flipY = false;     // then mirrored top-bottom
};

struct RankMap;

// The prototype's view of the map being built: its own width and height (swapped when
// transposed). Its fill() gives every pixel's rank, a function of the prototype's own
// coordinates; values are any non-negative numbers, scaled so that the largest becomes the last
// to appear. The map is written as 16-bit ranks in picture order, by bands of rows on a few
// threads, so rankAt must be a pure function of its arguments.
class RankGrid {
  public:
    RankGrid(QSize pictureSize, Orientation orientation, std::uint32_t seed, double scale,
             RankMap& map);

    int width() const { return w_; }
    int height() const { return h_; }
    std::uint32_t seed() const { return seed_; }
    // Picture pixels per design pixel: the length by which bands and blocks are multiplied.
    double scale() const { return scale_; }

    // For a map whose ranks mirror left to right and top to bottom about the centre (circles,
    // rings, boxes, diamonds...): only a quarter is computed, and mirrored.
    template <class F> void fillMirrored(F rankAt) {
        symmetry_ = Symmetry::Mirrored;
        fill(rankAt);
    }
    // For a map whose ranks repeat under a half turn about the centre (two or four spiral
    // arms, two clock hands): only the top half is computed, and turned.
    template <class F> void fillHalfTurned(F rankAt) {
        symmetry_ = Symmetry::HalfTurn;
        fill(rankAt);
    }

    template <class F> void fill(F rankAt) {
        const auto at = [&](int px, int py) {
            // The picture's pixel in the prototype's coordinates.
            const int ux = orientation_.flipX ? pictureWidth_ - 1 - px : px;
            const int uy = orientation_.flipY ? pictureHeight_ - 1 - py : py;
            return orientation_.transpose ? rankAt(uy, ux) : rankAt(ux, uy);
        };
        // The largest rank, from the pixels of a grid one design pixel apart and the edges: a
        // rank above it (finer than the design) only clips to the last moment of the transition.
        const int step = std::max(1, static_cast<int>(scale_));
        float top = 0;
        for (int py = 0; py < pictureHeight_; py += (py + step < pictureHeight_ ? step : 1))
            for (int px = 0; px < pictureWidth_; px += (px + step < pictureWidth_ ? step : 1))
                top = std::max(top, at(px, py));
        const float toRanks = top > 0 ? 65536.0f / top : 0.0f;
        const int rows = symmetry_ != Symmetry::None ? (pictureHeight_ + 1) / 2 : pictureHeight_;
        const int columns =
            symmetry_ == Symmetry::Mirrored ? (pictureWidth_ + 1) / 2 : pictureWidth_;
        ForRowBands(0, rows, columns * 8, [&](int first, int last) {
            for (int py = first; py < last; ++py) {
                std::uint16_t* row = rowOfMap(py);
                for (int px = 0; px < columns; ++px) {
                    const float q =
                        std::min(65535.0f, std::floor(std::max(0.0f, at(px, py)) * toRanks));
                    row[px] = static_cast<std::uint16_t>(q);
                }
                if (symmetry_ != Symmetry::None)
                    mirror(py);
                describeBlocks(py);
                if (symmetry_ != Symmetry::None && pictureHeight_ - 1 - py != py)
                    describeBlocks(pictureHeight_ - 1 - py);
            }
        });
    }

  private:
    std::uint16_t* rowOfMap(int y);
    // Mirrored: completes row y's right half from its left, and the mirrored row from the whole
    // of it. Half turn: the turned row from row y, back to front.
    void mirror(int y);
    void describeBlocks(int y);

    int w_, h_, pictureWidth_, pictureHeight_;
    Orientation orientation_;
    std::uint32_t seed_;
    double scale_;
    RankMap& map_;
    enum class Symmetry { None, Mirrored, HalfTurn };
    Symmetry symmetry_ = Symmetry::None;
};

using RankPrototype = void (*)(RankGrid& grid);

// Position of pixel i's centre along a length of n pixels, in (0, 1).
inline float Along(int i, int n) {
    return (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
}

// Bands (or cells) of a design length along an axis, at the picture's scale: a band may be a
// fraction of a pixel longer or shorter than its neighbours, so that they line up with the
// design's bands.
class Bands {
  public:
    Bands(int designLength, double scale) : length_(std::max(1e-6, designLength * scale)) {}
    int of(int i) const { return static_cast<int>(i / length_); }
    // How many bands cover n pixels.
    int count(int n) const { return std::max(1, of(n - 1) + 1); }
    // Position of pixel i's centre inside its band, in (0, 1).
    float within(int i) const {
        const double t = (i + 0.5 - of(i) * length_) / length_;
        return static_cast<float>(std::clamp(t, 1e-6, 1.0 - 1e-6));
    }

  private:
    double length_;
};

// Ranks quantised to 16 bits in picture order, with what each row and each block of a row
// allows the drawing to skip: the lowest and highest rank (a span entirely before or after the
// progress is one memset or memcpy), and whether a row's ranks rise or fall along it (then one
// split point divides it).
struct RankMap {
    enum class Order : std::uint8_t { Mixed, Rising, Falling };
    struct Row {
        std::uint16_t lowest = 0, highest = 0;
        Order order = Order::Mixed;
    };
    struct Range {
        std::uint16_t lowest = 0, highest = 0;
    };
    static constexpr int BlockShift = 6; // blocks of 64 pixels along a row
    int width = 0;
    int blocksPerRow = 0;
    std::vector<std::uint16_t> ranks;
    std::vector<Row> rows;
    std::vector<Range> blocks; // blocksPerRow a row
    std::size_t bytes() const {
        return ranks.size() * sizeof(std::uint16_t) + rows.size() * sizeof(Row) +
               blocks.size() * sizeof(Range);
    }
};

// The map of one effect for one size and seed, built on first use and kept in a small cache
// bounded in bytes: 32 MB with the new map (two maps of the 4K stage, 12 MB each, or of a
// photo on a large screen, 14 MB; the older go first, before the new one is built, and a map
// larger than that stays alone), six at most. The map stays valid for its holder even if the
// cache lets it go meanwhile.
std::shared_ptr<const RankMap> CachedRankMap(int effect, RankPrototype prototype,
                                             Orientation orientation, bool reverse, QSize size,
                                             std::uint32_t seed, double scale = 1.0);

// Within `clip`: target = picture where the pixel's rank is below the progress (entry) or not
// below it (exit), uncovered elsewhere.
void DrawRanked(const RankMap& map, const QImage& picture, QImage& target, bool entry,
                double progress, QRect clip, const Uncovered& uncovered);

// The pixels whose state differs between two progresses, in a few rectangles.
QRegion RankedChange(const RankMap& map, double from, double to);

} // namespace pelorix::effects
