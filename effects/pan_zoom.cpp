#include "effects/pan_zoom.h"

#include "effects/parallel_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pelorix {

using effects::ForRowBands;

namespace {

// One source position along an axis: the lower of the two pixels blended and the weight of the
// upper one, out of 256.
struct Tap {
    int index;
    std::uint32_t weight;
};

// The taps of `n` target pixels showing [start, start + length) of a source `size` long.
std::vector<Tap> Taps(int n, double start, double length, int size) {
    std::vector<Tap> taps(static_cast<std::size_t>(std::max(0, n)));
    const double step = length / n;
    for (int i = 0; i < n; ++i) {
        const double at = std::clamp(start + (i + 0.5) * step - 0.5, 0.0, size - 1.0);
        int index = static_cast<int>(at);
        double frac = at - index;
        // The last pixel blends with nothing beyond it.
        if (index >= size - 1) {
            index = std::max(0, size - 2);
            frac = size >= 2 ? 1.0 : 0.0;
        }
        taps[static_cast<std::size_t>(i)] = {
            index, static_cast<std::uint32_t>(std::lround(std::clamp(frac, 0.0, 1.0) * 256))};
    }
    return taps;
}

// a + (b - a) * w / 256 for each of a premultiplied pixel's four bytes.
inline std::uint32_t Blend(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    const std::uint32_t v = 256 - w;
    const std::uint32_t rb = (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const std::uint32_t ag =
        (((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
    return rb | ag;
}

double Ease(double t) {
    t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

} // namespace

QRectF PanZoom::at(double t) const {
    const double e = Ease(t);
    auto mix = [e](double a, double b) { return a + (b - a) * e; };
    return QRectF(QPointF(mix(from.left(), to.left()), mix(from.top(), to.top())),
                  QSizeF(mix(from.width(), to.width()), mix(from.height(), to.height())));
}

PanZoom ChoosePanZoom(QSize photo, QSize place, int direction, bool zoomIn) {
    if (photo.isEmpty() || place.isEmpty())
        return {};
    // The largest crop of the place's shape, centred.
    const double shape = static_cast<double>(place.width()) / place.height();
    QSizeF whole(photo.width(), photo.width() / shape);
    if (whole.height() > photo.height())
        whole = QSizeF(photo.height() * shape, photo.height());
    const QRectF all(
        QPointF((photo.width() - whole.width()) / 2, (photo.height() - whole.height()) / 2), whole);
    // Smaller by the zoom, but never below the place's own size: no photo pixel is enlarged.
    const double zoom = std::clamp(
        std::min(whole.width() / place.width(), whole.height() / place.height()), 1.0, PanZoomMost);
    const QSizeF small(whole.width() / zoom, whole.height() / zoom);
    // Pushed from the centre towards the direction as far as it stays inside the whole crop.
    const double angle = (((direction % PanDirections) + PanDirections) % PanDirections) *
                         (2 * M_PI / PanDirections);
    const double dx = std::sin(angle), dy = -std::cos(angle);
    const double roomX = (whole.width() - small.width()) / 2;
    const double roomY = (whole.height() - small.height()) / 2;
    const QPointF centre = all.center() + QPointF(dx * roomX, dy * roomY);
    const QRectF pushed(centre - QPointF(small.width() / 2, small.height() / 2), small);
    return zoomIn ? PanZoom{all, pushed} : PanZoom{pushed, all};
}

QSize PanDecodeArea(QSize area) {
    return QSize(static_cast<int>(std::ceil(area.width() * PanZoomMost)),
                 static_cast<int>(std::ceil(area.height() * PanZoomMost)));
}

void DrawPanZoom(const QImage& photo, const QRectF& crop, QImage& target, QRect place) {
    place &= target.rect();
    if (place.isEmpty() || photo.isNull() || crop.isEmpty())
        return;
    const int w = place.width();
    const std::vector<Tap> columns = Taps(w, crop.left(), crop.width(), photo.width());
    const std::vector<Tap> rows = Taps(place.height(), crop.top(), crop.height(), photo.height());
    // The source columns the taps read: a row is first blended vertically over just those.
    const int first = columns.front().index;
    const int last = std::min(photo.width() - 1, columns.back().index + 1);
    const auto span = static_cast<std::size_t>(last - first + 1);
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(photo.constBits());
    const auto stride = static_cast<std::size_t>(photo.bytesPerLine() / 4);
    const int lastRow = photo.height() - 1;
    auto* targetBits = reinterpret_cast<std::uint32_t*>(target.bits());
    const auto targetStride = static_cast<std::size_t>(target.bytesPerLine() / 4);
    ForRowBands(0, place.height(), w * 3, [&](int top, int end) {
        std::vector<std::uint32_t> blended(span);
        for (int y = top; y < end; ++y) {
            const Tap row = rows[static_cast<std::size_t>(y)];
            const std::uint32_t* upper = pixels + static_cast<std::size_t>(row.index) * stride;
            const std::uint32_t* lower =
                pixels + static_cast<std::size_t>(std::min(row.index + 1, lastRow)) * stride;
            for (std::size_t i = 0; i < span; ++i)
                blended[i] = Blend(upper[first + static_cast<int>(i)],
                                   lower[first + static_cast<int>(i)], row.weight);
            std::uint32_t* out = targetBits +
                                 static_cast<std::size_t>(place.top() + y) * targetStride +
                                 static_cast<std::size_t>(place.left());
            const std::uint32_t* from = blended.data() - first;
            for (int x = 0; x < w; ++x) {
                const Tap c = columns[static_cast<std::size_t>(x)];
                const int next = std::min(c.index + 1, last);
                out[x] = Blend(from[c.index], from[next], c.weight);
            }
        }
    });
}

} // namespace pelorix
