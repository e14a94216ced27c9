#include "photos/area_scaler.h"

#include <algorithm>
#include <cmath>

namespace pelorix {

namespace {

constexpr int Whole = 256;

} // namespace

AreaScaler::AreaScaler(QSize from, QImage& into)
    : into_(into), width_(into.width()), height_(into.height()), fromWidth_(from.width()),
      fromHeight_(from.height()), rowsPerRow_(double(from.height()) / into.height()) {
    const double columnsPerColumn = double(fromWidth_) / width_;
    taps_.reserve(std::size_t(width_));
    for (int x = 0; x < width_; ++x) {
        const double left = x * columnsPerColumn, right = (x + 1) * columnsPerColumn;
        const int first = static_cast<int>(std::floor(left));
        const int last = std::min(fromWidth_ - 1, static_cast<int>(std::ceil(right)) - 1);
        taps_.push_back({first, last - first + 1});
        // Rounded so that the tap's weights sum to 256 exactly: the last takes the rest.
        int given = 0;
        for (int c = first; c <= last; ++c) {
            const double covered = std::min<double>(c + 1, right) - std::max<double>(c, left);
            const int w = c == last
                              ? Whole - given
                              : static_cast<int>(std::lround(Whole * covered / columnsPerColumn));
            weights_.push_back(static_cast<quint16>(std::clamp(w, 0, Whole - given)));
            given += weights_.back();
        }
    }
    sum_.assign(std::size_t(fromWidth_) * 4, 0);
}

void AreaScaler::addRow(const uchar* row) {
    if (done() || sourceRow_ >= fromHeight_)
        return;
    // The source row [sourceRow_, sourceRow_ + 1) falls into the result row outRow_ and, where
    // it crosses that row's lower edge, into the next one (a source row is never taller than a
    // result row). Rows are summed down first and scaled across once per result row.
    const double top = sourceRow_, bottom = sourceRow_ + 1.0;
    ++sourceRow_;
    while (!done()) {
        const double rowTop = outRow_ * rowsPerRow_, rowBottom = (outRow_ + 1) * rowsPerRow_;
        // The last result row ends with the last source row, whatever rounding says.
        const bool rowEnds = bottom >= rowBottom - 1e-9 || sourceRow_ == fromHeight_;
        const double covered = std::min(bottom, rowBottom) - std::max(top, rowTop);
        // The shares of a result row sum to 256: the row's last source row takes the rest.
        const int share =
            rowEnds ? Whole - shareSoFar_
                    : std::clamp(static_cast<int>(std::lround(Whole * covered / rowsPerRow_)), 0,
                                 Whole - shareSoFar_);
        if (share > 0) {
            quint16* sum = sum_.data();
            const auto s = static_cast<quint16>(share);
            const std::size_t bytes = sum_.size();
            for (std::size_t i = 0; i < bytes; ++i)
                sum[i] = static_cast<quint16>(sum[i] + row[i] * s);
            shareSoFar_ += share;
        }
        if (!rowEnds)
            break;
        emitRow();
        if (bottom <= rowBottom + 1e-9)
            break;
    }
}

void AreaScaler::emitRow() {
    auto* out = reinterpret_cast<QRgb*>(into_.scanLine(outRow_));
    const quint16* weight = weights_.data();
    const quint16* sum = sum_.data();
    for (int x = 0; x < width_; ++x) {
        const Tap& tap = taps_[std::size_t(x)];
        quint32 b = 0, g = 0, r = 0;
        const quint16* pixel = sum + std::size_t(tap.first) * 4;
        for (int i = 0; i < tap.count; ++i, pixel += 4, ++weight) {
            b += quint32(*weight) * pixel[0];
            g += quint32(*weight) * pixel[1];
            r += quint32(*weight) * pixel[2];
        }
        // Each channel is in 65536ths of its value now.
        constexpr quint32 Half = 1u << 15;
        out[x] = 0xFF000000u | (((r + Half) >> 16) << 16) | (((g + Half) >> 16) << 8) |
                 ((b + Half) >> 16);
    }
    std::fill(sum_.begin(), sum_.end(), quint16(0));
    shareSoFar_ = 0;
    ++outRow_;
}

} // namespace pelorix
