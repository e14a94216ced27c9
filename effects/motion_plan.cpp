// Drawing a planned frame of a moving effect: any part of it, by bands of rows.
#include "effects/effect_families.h"
#include "effects/parallel_rows.h"
#include "effects/raster_ops.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace pelorix::effects {

namespace {

// Darkens a premultiplied pixel's colour, keeping its alpha.
std::uint32_t Shade(std::uint32_t pixel, std::uint32_t light256) {
    const std::uint32_t rb = (((pixel & 0x00FF00FFu) * light256) >> 8) & 0x00FF00FFu;
    const std::uint32_t g = (((pixel & 0x0000FF00u) * light256) >> 8) & 0x0000FF00u;
    return (pixel & 0xFF000000u) | rb | g;
}

void DrawShading(const MotionPlan& plan, QImage& target, QRect clip) {
    if (plan.shade.empty())
        return;
    const int x0 = clip.left();
    const int x1 = clip.left() + clip.width();
    const int y0 = clip.top();
    const int y1 = clip.top() + clip.height();
    const PixelRows rows(target);
    if (plan.shadeRows) {
        for (const auto& [y, light] : plan.shade) {
            if (y < y0 || y >= y1)
                continue;
            std::uint32_t* line = rows[y];
            for (int x = x0; x < x1; ++x)
                line[x] = Shade(line[x], light);
        }
        return;
    }
    ForRowBands(y0, y1, static_cast<long long>(plan.shade.size()), [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            std::uint32_t* line = rows[y];
            for (const auto& [x, light] : plan.shade)
                if (x >= x0 && x < x1)
                    line[x] = Shade(line[x], light);
        }
    });
}

// A turned frame's pixel, written past the caches: at 4K the frame is larger than they are, and
// a line written whole need not be read first (a quarter less time for a rotation). StreamDone
// makes the band's pixels visible to the thread that waits for it.
inline void StreamPixel(std::uint32_t* at, std::uint32_t value) {
#if defined(__SSE2__)
    _mm_stream_si32(reinterpret_cast<int*>(at), static_cast<int>(value));
#else
    *at = value;
#endif
}
void StreamFill(std::uint32_t* dst, std::size_t n, std::uint32_t value) {
#if defined(__SSE2__)
    std::size_t i = 0;
    for (; i < n && (reinterpret_cast<std::uintptr_t>(dst + i) & 15u) != 0; ++i)
        StreamPixel(dst + i, value);
    const __m128i four = _mm_set1_epi32(static_cast<int>(value));
    for (; i + 4 <= n; i += 4)
        _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), four);
    for (; i < n; ++i)
        StreamPixel(dst + i, value);
#else
    FillSpan(dst, n, value);
#endif
}
// Pixels [x, x + n) of target row `line` (row y) uncovered, one value written past the caches.
void StreamUncovered(std::uint32_t* line, int y, int x, std::size_t n, const Uncovered& uncovered) {
    if (uncovered.hasBackdrop())
        uncovered.fill(line, y, x, n);
    else
        StreamFill(line + x, n, uncovered.empty());
}
inline void StreamDone() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

constexpr int TurnTileRows = 16;
constexpr std::size_t TurnTileColumns = 128;

// The columns of a frame turned about a column hinge, each reading its own picture column at a
// 16.16 picture row that advances by its own step per target row.
struct TurnColumns {
    std::vector<std::uint32_t> at;     // 16.16 picture row of the current target row
    std::vector<std::uint32_t> step;   // per target row
    std::vector<std::uint32_t> column; // picture column
};
struct TurnSource {
    const std::uint32_t* pixels;
    std::uint32_t stride; // pixels per picture line
    std::uint32_t rows;
    std::uint32_t empty;
};

// `back`: the backdrop's pixels beside dst's, or nullptr for from.empty.
inline void TurnPixels(const TurnSource& from, TurnColumns& c, std::uint32_t* dst,
                       const std::uint32_t* back, std::size_t k, std::size_t end) {
    for (; k < end; ++k) {
        // Above the picture `at` wraps to a large value: one unsigned test.
        const std::uint32_t r = c.at[k] >> 16;
        c.at[k] += c.step[k];
        StreamPixel(dst + k, r < from.rows ? from.pixels[r * from.stride + c.column[k]]
                             : back        ? back[k]
                                           : from.empty);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Eight columns at a time, their pixels gathered and written past the caches together. Only on
// processors with AVX2, chosen when the program runs; the pixels are those of TurnPixels.
__attribute__((target("avx2"))) void TurnRowRunWide(const TurnSource& from, TurnColumns& c,
                                                    std::uint32_t* dst, const std::uint32_t* back,
                                                    std::size_t k, std::size_t end) {
    // Up to the first pixel on a 32-byte boundary one by one: the wide stores need it.
    const std::size_t misaligned = (reinterpret_cast<std::uintptr_t>(dst + k) & 31u) / 4;
    const std::size_t head = std::min(end, k + (misaligned ? 8 - misaligned : 0));
    TurnPixels(from, c, dst, back, k, head);
    k = head;
    const __m256i rows = _mm256_set1_epi32(static_cast<int>(from.rows));
    const __m256i stride = _mm256_set1_epi32(static_cast<int>(from.stride));
    const __m256i empty = _mm256_set1_epi32(static_cast<int>(from.empty));
    const auto* base = reinterpret_cast<const int*>(from.pixels);
    for (; k + 8 <= end; k += 8) {
        auto* at = reinterpret_cast<__m256i*>(c.at.data() + k);
        const __m256i position = _mm256_loadu_si256(at);
        // Rows are below 65536, so the signed comparison is the unsigned one.
        const __m256i r = _mm256_srli_epi32(position, 16);
        const __m256i inside = _mm256_cmpgt_epi32(rows, r);
        const __m256i index = _mm256_add_epi32(
            _mm256_mullo_epi32(r, stride),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c.column.data() + k)));
        const __m256i outside =
            back ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(back + k)) : empty;
        const __m256i pixels = _mm256_mask_i32gather_epi32(outside, base, index, inside, 4);
        _mm256_storeu_si256(
            at, _mm256_add_epi32(position, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                                               c.step.data() + k))));
        _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + k), pixels);
    }
    TurnPixels(from, c, dst, back, k, end);
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// One row of the target, columns [k, end) of the turned run starting at dst.
void TurnRowRun(const TurnSource& from, TurnColumns& c, std::uint32_t* dst,
                const std::uint32_t* back, std::size_t k, std::size_t end) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (HasAvx2()) {
        TurnRowRunWide(from, c, dst, back, k, end);
        return;
    }
#endif
    TurnPixels(from, c, dst, back, k, end);
}

void DrawTurn(const MotionPlan& plan, const QImage& picture, QImage& target, QRect clip,
              const Uncovered& uncovered) {
    const int x0 = clip.left();
    const int x1 = clip.left() + clip.width();
    const auto* source = reinterpret_cast<const std::uint32_t*>(picture.constBits());
    const std::size_t stride = static_cast<std::size_t>(picture.bytesPerLine()) / 4;
    const auto w = static_cast<std::int64_t>(picture.width());
    const auto h = static_cast<std::int64_t>(picture.height());
    const PixelRows targetRows(target);
    if (plan.aboutColumn) {
        // The turned picture covers one run of columns; the rest of each row is empty.
        int first = x0, last = x1;
        while (first < last && plan.source[static_cast<std::size_t>(first)] < 0)
            ++first;
        while (last > first && plan.source[static_cast<std::size_t>(last) - 1] < 0)
            --last;
        ForRowBands(clip.top(), clip.top() + clip.height(), clip.width(), [&](int top, int end) {
            for (int y = top; y < end; ++y) {
                std::uint32_t* dst = targetRows[y];
                StreamUncovered(dst, y, x0, static_cast<std::size_t>(first - x0), uncovered);
                StreamUncovered(dst, y, last, static_cast<std::size_t>(x1 - last), uncovered);
            }
            // Each column's picture row advances by a fixed 16.16 step per target row, so the
            // inner loop is an add, a range check and one lookup; the columns' positions, steps
            // and picture columns lie in three arrays (eight at a time for the vector loop), and
            // fit 32 bits for any picture this side of 8000 rows.
            const auto count = static_cast<std::size_t>(std::max(0, last - first));
            TurnColumns columns;
            columns.at.resize(count);
            columns.step.resize(count);
            columns.column.resize(count);
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t x = static_cast<std::size_t>(first) + k;
                columns.at[k] = static_cast<std::uint32_t>(plan.start[x] + top * plan.step[x]);
                columns.step[k] = static_cast<std::uint32_t>(plan.step[x]);
                columns.column[k] = static_cast<std::uint32_t>(std::max(0, plan.source[x]));
            }
            const TurnSource from{source, static_cast<std::uint32_t>(stride),
                                  static_cast<std::uint32_t>(h), uncovered.empty()};
            // The pixels of one picture line go to neighbouring columns of a few neighbouring
            // rows: short tiles of rows, column run by column run, read each line once.
            for (int tileTop = top; tileTop < end; tileTop += TurnTileRows) {
                const int tileEnd = std::min(end, tileTop + TurnTileRows);
                for (std::size_t run = 0; run < count; run += TurnTileColumns) {
                    const std::size_t runEnd = std::min(count, run + TurnTileColumns);
                    for (int y = tileTop; y < tileEnd; ++y) {
                        const std::uint32_t* back = uncovered.row(y);
                        TurnRowRun(from, columns, targetRows[y] + first,
                                   back ? back + first : nullptr, run, runEnd);
                    }
                }
            }
            StreamDone();
        });
        return;
    }
    ForRowBands(clip.top(), clip.top() + clip.height(), clip.width(), [&](int top, int end) {
        for (int y = top; y < end; ++y) {
            std::uint32_t* dst = targetRows[y];
            const auto k = static_cast<std::size_t>(y);
            const int row = plan.source[k];
            if (row < 0) {
                StreamUncovered(dst, y, x0, static_cast<std::size_t>(x1 - x0), uncovered);
                continue;
            }
            const std::uint32_t* src = source + static_cast<std::size_t>(row) * stride;
            const std::uint32_t* back = uncovered.row(y);
            const std::int64_t past = w << 16;
            std::int64_t at = plan.start[k] + x0 * plan.step[k];
            for (int x = x0; x < x1; ++x, at += plan.step[k])
                StreamPixel(dst + x,
                            (at >= 0 && at < past) ? src[at >> 16] : uncovered.at(back, x));
        }
        StreamDone();
    });
}

void DrawBands(const MotionPlan& plan, const QImage& picture, QImage& target, QRect clip,
               const Uncovered& uncovered) {
    const int x0 = clip.left();
    const int x1 = clip.left() + clip.width();
    const int w = picture.width();
    const int h = picture.height();
    const int bands = static_cast<int>(plan.bandStart.size());
    auto bandEnd = [&](int b, int length) {
        return b + 1 < bands ? plan.bandStart[static_cast<std::size_t>(b) + 1] : length;
    };
    const PixelRows targetRows(target);
    const ConstPixelRows pictureRows(picture);
    // Target span [from, to) of row `dst` (target row y) from picture row `row`, shifted right
    // by `shift`.
    auto copy = [&](std::uint32_t* dst, int y, int row, int from, int to, int shift) {
        from = std::max(from, x0);
        to = std::min(to, x1);
        if (from >= to)
            return;
        if (row < 0 || row >= h) {
            uncovered.fill(dst, y, from, static_cast<std::size_t>(to - from));
            return;
        }
        const std::uint32_t* src = pictureRows[row];
        // Where the picture's columns lie in the target.
        const int shownFrom = std::clamp(shift, from, to);
        const int shownTo = std::clamp(w + shift, from, to);
        uncovered.fill(dst, y, from, static_cast<std::size_t>(shownFrom - from));
        if (shownTo > shownFrom)
            CopySpan(dst + shownFrom, src + shownFrom - shift,
                     static_cast<std::size_t>(shownTo - shownFrom) * 4);
        uncovered.fill(dst, y, std::max(shownTo, shownFrom),
                       static_cast<std::size_t>(to - std::max(shownTo, shownFrom)));
    };
    ForRowBands(clip.top(), clip.top() + clip.height(), clip.width(), [&](int first, int last) {
        int band = 0;
        for (int y = first; y < last; ++y) {
            std::uint32_t* dst = targetRows[y];
            if (plan.bandRows) {
                // Row bands slide sideways: this row is its own picture row, shifted.
                while (band + 1 < bands && plan.bandStart[static_cast<std::size_t>(band) + 1] <= y)
                    ++band;
                copy(dst, y, y, 0, w, plan.bandMove[static_cast<std::size_t>(band)]);
                continue;
            }
            // Column bands slide up and down: each band of this row from its own picture row.
            for (int b = 0; b < bands; ++b)
                copy(dst, y, y - plan.bandMove[static_cast<std::size_t>(b)],
                     plan.bandStart[static_cast<std::size_t>(b)], bandEnd(b, w), 0);
        }
    });
}

} // namespace

MotionPlan RemapPlan(AxisMap columns, AxisMap rows) {
    MotionPlan plan;
    plan.covered = MappedBounds(columns, rows);
    plan.columns = std::move(columns);
    plan.rows = std::move(rows);
    return plan;
}

void DrawMotion(const MotionPlan& plan, const QImage& picture, QImage& target, QRect clip,
                const Uncovered& uncovered) {
    clip &= target.rect();
    if (clip.isEmpty())
        return;
    switch (plan.kind) {
    case MotionPlan::Kind::Remap:
        Remap(picture, target, plan.columns, plan.rows, clip, uncovered);
        DrawShading(plan, target, clip);
        return;
    case MotionPlan::Kind::Turn:
        DrawTurn(plan, picture, target, clip, uncovered);
        return;
    case MotionPlan::Kind::Bands:
        DrawBands(plan, picture, target, clip, uncovered);
        return;
    }
}

} // namespace pelorix::effects
