#pragma once
// The few pixel operations the effects are built from: filling and copying spans with memcpy,
// and nearest-neighbour remapping through per-axis index maps. Each writes only a clip
// rectangle of its target, by bands of rows on a few threads.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelorix::effects {

// The rows of an image's pixels, found once on the thread that starts the bands. A band must not
// call QImage::scanLine() or bits() on an image the other bands use: each call may detach the
// image and bumps a counter in it, which is a data race between the bands.
class PixelRows {
  public:
    explicit PixelRows(QImage& image)
        : bits_(image.bits()), bytesPerLine_(static_cast<std::size_t>(image.bytesPerLine())) {}
    std::uint32_t* operator[](int y) const {
        return reinterpret_cast<std::uint32_t*>(bits_ +
                                                static_cast<std::size_t>(y) * bytesPerLine_);
    }

  private:
    uchar* bits_;
    std::size_t bytesPerLine_;
};

// The same for an image the bands only read.
class ConstPixelRows {
  public:
    explicit ConstPixelRows(const QImage& image)
        : bits_(image.constBits()), bytesPerLine_(static_cast<std::size_t>(image.bytesPerLine())) {}
    const std::uint32_t* operator[](int y) const {
        return reinterpret_cast<const std::uint32_t*>(bits_ +
                                                      static_cast<std::size_t>(y) * bytesPerLine_);
    }

  private:
    const uchar* bits_;
    std::size_t bytesPerLine_;
};

// n pixels of `value`.
void FillSpan(std::uint32_t* dst, std::size_t n, std::uint32_t value);

// memcpy of pixel spans between two pictures, safe from a slow address pattern (see the .cpp).
void CopySpan(std::uint32_t* dst, const std::uint32_t* src, std::size_t bytes);

// What a frame shows where the effect leaves the picture's place uncovered: the backdrop's own
// pixels (a picture of the target's size, the one the new picture comes in over), or without a
// backdrop one pixel value.
class Uncovered {
  public:
    Uncovered() = default;
    // The backdrop's rows are taken here, once, before any band starts.
    Uncovered(const QImage* backdrop, std::uint32_t empty)
        : empty_(empty), bits_(backdrop ? backdrop->constBits() : nullptr),
          bytesPerLine_(backdrop ? static_cast<std::size_t>(backdrop->bytesPerLine()) : 0) {}

    bool hasBackdrop() const { return bits_ != nullptr; }
    std::uint32_t empty() const { return empty_; }
    // Row y of the backdrop, or nullptr when one value fills.
    const std::uint32_t* row(int y) const {
        return bits_ ? reinterpret_cast<const std::uint32_t*>(bits_ + static_cast<std::size_t>(y) *
                                                                          bytesPerLine_)
                     : nullptr;
    }
    // The pixel at x of a row given by row(y).
    std::uint32_t at(const std::uint32_t* backdropRow, int x) const {
        return backdropRow ? backdropRow[x] : empty_;
    }
    // Pixels [x, x + n) of the target row `line` (row y), uncovered.
    void fill(std::uint32_t* line, int y, int x, std::size_t n) const;

  private:
    std::uint32_t empty_ = 0;
    const uchar* bits_ = nullptr;
    std::size_t bytesPerLine_ = 0;
};

// The clip rectangle uncovered.
void FillRect(QImage& target, QRect clip, const Uncovered& uncovered);

// An index map along one axis: for each target position the picture position, or -1 for none.
using AxisMap = std::vector<int>;

// map[i] for i in [0, n): the target span [start, start + length) shows the picture span
// [sourceStart, sourceStart + sourceLength) stretched or squeezed to fit; outside it, -1 unless
// `keep` is set, in which case the earlier content of the map stays.
void MapSpan(AxisMap& map, double start, double length, double sourceStart, double sourceLength,
             int pictureLength, bool keep = false);
AxisMap NoneMap(int n);
AxisMap IdentityMap(int n);
// map[i] = i - shift where that lies in [0, n), else -1: the picture moved by `shift`.
AxisMap ShiftMap(int n, int shift);

// Within `clip`: target(x, y) = picture(columns[x], rows[y]), uncovered where either is -1.
void Remap(const QImage& picture, QImage& target, const AxisMap& columns, const AxisMap& rows,
           QRect clip, const Uncovered& uncovered);
// The bounding box of the pixels a remap takes from the picture.
QRect MappedBounds(const AxisMap& columns, const AxisMap& rows);

} // namespace pelorix::effects
