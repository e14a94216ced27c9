#pragma once
// The few pixel operations the moving effects are built from: clearing, copying rectangles
// with memcpy, and nearest-neighbour remapping through per-axis index maps.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelorix::effects {

void ClearImage(QImage& target);

// memcpy of pixel spans between two pictures, safe from a slow address pattern (see the .cpp).
void CopySpan(std::uint32_t* dst, const std::uint32_t* src, std::size_t bytes);

// Copies the part of `from` (a rectangle of the picture) that lands inside the target when its
// top-left corner is placed at `to`; the rest of the target is left alone.
void CopyRect(const QImage& picture, QRect from, QImage& target, QPoint to);

// An index map along one axis: for each target position the picture position, or -1 for none.
using AxisMap = std::vector<int>;

// map[i] for i in [0, n): the target span [start, start + length) shows the picture span
// [sourceStart, sourceStart + sourceLength) stretched or squeezed to fit; outside it, -1 unless
// `keep` is set, in which case the earlier content of the map stays.
void MapSpan(AxisMap& map, double start, double length, double sourceStart, double sourceLength,
             int pictureLength, bool keep = false);
AxisMap NoneMap(int n);
AxisMap IdentityMap(int n);

// target(x, y) = picture(columns[x], rows[y]), transparent where either index is -1.
void Remap(const QImage& picture, QImage& target, const AxisMap& columns, const AxisMap& rows);

} // namespace pelorix::effects
