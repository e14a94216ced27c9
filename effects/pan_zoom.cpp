#include "effects/pan_zoom.h"

#include "effects/parallel_rows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace pelorix {

using effects::ForRowBands;

namespace {

// Weights of the filter: out of 64 (a 64th of a pixel is far finer than a pan's step), so that
// both weights of a pair fit a signed byte, as the vector code's multiply-add takes them.
constexpr std::uint32_t WeightOne = 64;
constexpr int WeightShift = 6;

// One source position along an axis: the lower of the two pixels blended and the weight of the
// upper one, out of WeightOne.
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
            index, static_cast<std::uint32_t>(std::lround(std::clamp(frac, 0.0, 1.0) * WeightOne))};
    }
    return taps;
}

// a + (b - a) * w / WeightOne for each of a premultiplied pixel's four bytes.
inline std::uint32_t Blend(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    const std::uint32_t v = WeightOne - w;
    const std::uint32_t rb =
        (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w) >> WeightShift) & 0x00FF00FFu;
    const std::uint32_t ag =
        ((((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w) << (8 - WeightShift)) &
        0xFF00FF00u;
    return rb | ag;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define PELORIX_PAN_SSSE3 1
// With SSSE3 (chosen when the program runs) a multiply-add of unsigned bytes by signed byte
// weights blends the interleaved bytes of two pixels in one instruction.
bool HasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

// blended[i] = upper[i] blended towards lower[i] by `weight`, sixteen bytes at a time.
__attribute__((target("ssse3"))) std::size_t BlendRowsWide(const std::uint32_t* upper,
                                                           const std::uint32_t* lower,
                                                           std::uint32_t weight,
                                                           std::uint32_t* blended, std::size_t n) {
    const __m128i weights = _mm_set1_epi16(
        static_cast<short>((weight << 8) | (WeightOne - weight))); // bytes: v, w, v, w, ...
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + i));
        const __m128i low =
            _mm_srli_epi16(_mm_maddubs_epi16(_mm_unpacklo_epi8(a, b), weights), WeightShift);
        const __m128i high =
            _mm_srli_epi16(_mm_maddubs_epi16(_mm_unpackhi_epi8(a, b), weights), WeightShift);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(blended + i), _mm_packus_epi16(low, high));
    }
    return i;
}

// out[x] = from[index] blended towards from[index + 1], four columns at a time. `pairs` holds
// each column's weight bytes (v, w) four times, in the order of the interleaved pixel bytes.
__attribute__((target("ssse3"))) int BlendColumnsWide(const std::uint32_t* from, const Tap* columns,
                                                      const std::uint8_t* pairs, std::uint32_t* out,
                                                      int n) {
    // [a0 b0 a1 b1 ...] from a pixel pair [a0 a1 a2 a3 b0 b1 b2 b3].
    const __m128i interleave = _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    // Written past the caches where the row allows it: a frame is larger than they are, and
    // a line written whole need not be read first.
    const bool aligned = (reinterpret_cast<std::uintptr_t>(out) & 15u) == 0;
    int x = 0;
    for (; x + 4 <= n; x += 4) {
        const __m128i p01 = _mm_unpacklo_epi64(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + columns[x].index)),
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + columns[x + 1].index)));
        const __m128i p23 = _mm_unpacklo_epi64(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + columns[x + 2].index)),
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + columns[x + 3].index)));
        const auto* w = reinterpret_cast<const __m128i*>(pairs + 8 * static_cast<std::size_t>(x));
        const __m128i low = _mm_srli_epi16(
            _mm_maddubs_epi16(_mm_shuffle_epi8(p01, interleave), _mm_loadu_si128(w)), WeightShift);
        const __m128i high = _mm_srli_epi16(
            _mm_maddubs_epi16(_mm_shuffle_epi8(p23, interleave), _mm_loadu_si128(w + 1)),
            WeightShift);
        const __m128i pixels = _mm_packus_epi16(low, high);
        if (aligned)
            _mm_stream_si128(reinterpret_cast<__m128i*>(out + x), pixels);
        else
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), pixels);
    }
    return x;
}
#endif

// blended[i] = upper[i] blended towards lower[i] by `weight`, for n pixels.
void BlendRows(const std::uint32_t* upper, const std::uint32_t* lower, std::uint32_t weight,
               std::uint32_t* blended, std::size_t n) {
    std::size_t i = 0;
#if PELORIX_PAN_SSSE3
    if (HasSsse3())
        i = BlendRowsWide(upper, lower, weight, blended, n);
#endif
    for (; i < n; ++i)
        blended[i] = Blend(upper[i], lower[i], weight);
}

// out[x] = the blend of from[index] and from[index + 1] by the column's weight, for n columns.
// The columns [x0, x1) only.
void BlendColumns(const std::uint32_t* from, const std::vector<Tap>& columns,
                  const std::vector<std::uint8_t>& pairs, std::uint32_t* out, int x0, int x1) {
    int x = x0;
#if PELORIX_PAN_SSSE3
    if (HasSsse3())
        x = x0 + BlendColumnsWide(from, columns.data() + x0,
                                  pairs.data() + 8 * static_cast<std::size_t>(x0), out + x0,
                                  x1 - x0);
#else
    (void)pairs;
#endif
    for (; x < x1; ++x) {
        const Tap c = columns[static_cast<std::size_t>(x)];
        out[x] = Blend(from[c.index], from[c.index + 1], c.weight);
    }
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

void DrawPanZoom(const QImage& photo, const QRectF& crop, QImage& target, QRect place, QRect clip) {
    // The taps are those of the whole place; the clip only chooses which of them are drawn.
    const QRect drawn = place & target.rect() & (clip.isNull() ? place : clip);
    if (drawn.isEmpty() || photo.isNull() || crop.isEmpty())
        return;
    const int w = place.width();
    const std::vector<Tap> columns = Taps(w, crop.left(), crop.width(), photo.width());
    const std::vector<Tap> rows = Taps(place.height(), crop.top(), crop.height(), photo.height());
    // The source columns the taps read (each its pixel and the next; a photo one pixel wide
    // reads its only pixel twice): a row is first blended vertically over just those.
    const int first = columns.front().index;
    const int last = columns.back().index + 1;
    const auto span = static_cast<std::size_t>(last - first + 1);
    // Each column's weight bytes in the order of its two pixels' interleaved bytes.
    std::vector<std::uint8_t> pairs(static_cast<std::size_t>(w) * 8);
    for (std::size_t x = 0; x < columns.size(); ++x)
        for (std::size_t channel = 0; channel < 4; ++channel) {
            pairs[8 * x + 2 * channel] = static_cast<std::uint8_t>(WeightOne - columns[x].weight);
            pairs[8 * x + 2 * channel + 1] = static_cast<std::uint8_t>(columns[x].weight);
        }
    // The photo's columns (and rows) read, one past its last where it is one pixel wide.
    const int width = photo.width();
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(photo.constBits());
    const auto stride = static_cast<std::size_t>(photo.bytesPerLine() / 4);
    const int lastRow = photo.height() - 1;
    auto* targetBits = reinterpret_cast<std::uint32_t*>(target.bits());
    const auto targetStride = static_cast<std::size_t>(target.bytesPerLine() / 4);
    const int x0 = drawn.left() - place.left();
    const int x1 = x0 + drawn.width();
    ForRowBands(
        drawn.top() - place.top(), drawn.top() - place.top() + drawn.height(), drawn.width() * 3,
        [&](int top, int end) {
            std::vector<std::uint32_t> blended(span);
            for (int y = top; y < end; ++y) {
                const Tap row = rows[static_cast<std::size_t>(y)];
                const std::uint32_t* upper = pixels + static_cast<std::size_t>(row.index) * stride;
                const std::uint32_t* lower =
                    pixels + static_cast<std::size_t>(std::min(row.index + 1, lastRow)) * stride;
                const auto inside = static_cast<std::size_t>(std::min(last, width - 1) - first + 1);
                BlendRows(upper + first, lower + first, row.weight, blended.data(), inside);
                if (inside < span)
                    blended[span - 1] = blended[inside - 1];
                std::uint32_t* out = targetBits +
                                     static_cast<std::size_t>(place.top() + y) * targetStride +
                                     static_cast<std::size_t>(place.left());
                BlendColumns(blended.data() - first, columns, pairs, out, x0, x1);
            }
#if PELORIX_PAN_SSSE3
            // The band's streamed pixels are seen by whoever waits for the band.
            _mm_sfence();
#endif
        });
}

} // namespace pelorix
