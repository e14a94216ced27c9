#include "photos/area_scaler.h"

#include <algorithm>
#include <cmath>

namespace pelorix {

namespace {

constexpr int Channels = 3; // blue, green, red, as the bytes lie in a 32-bit pixel

} // namespace

AreaScaler::AreaScaler(QSize from, QImage& into)
    : into_(into), fromWidth_(from.width()), fromHeight_(from.height()),
      rowsPerRow_(double(from.height()) / into.height()) {
    const int width = into_.width();
    const double columnsPerColumn = double(fromWidth_) / width;
    taps_.reserve(width);
    for (int x = 0; x < width; ++x) {
        const double left = x * columnsPerColumn, right = (x + 1) * columnsPerColumn;
        const int first = static_cast<int>(std::floor(left));
        const int last = std::min(fromWidth_ - 1, static_cast<int>(std::ceil(right)) - 1);
        taps_.push_back({first, last - first + 1});
        for (int c = first; c <= last; ++c) {
            const double covered = std::min<double>(c + 1, right) - std::max<double>(c, left);
            weights_.push_back(static_cast<float>(covered / columnsPerColumn));
        }
    }
    line_.assign(std::size_t(width) * Channels, 0.0f);
    sum_.assign(std::size_t(width) * Channels, 0.0f);
}

void AreaScaler::addRow(const uchar* row) {
    if (done() || sourceRow_ >= fromHeight_)
        return;
    const float* weight = weights_.data();
    float* out = line_.data();
    for (const Tap& tap : taps_) {
        float b = 0, g = 0, r = 0;
        const uchar* pixel = row + std::size_t(tap.first) * 4;
        for (int i = 0; i < tap.count; ++i, pixel += 4, ++weight) {
            b += *weight * pixel[0];
            g += *weight * pixel[1];
            r += *weight * pixel[2];
        }
        *out++ = b;
        *out++ = g;
        *out++ = r;
    }
    // The source row [sourceRow_, sourceRow_ + 1) falls into the result row outRow_ and, where
    // it crosses that row's lower edge, into the next one (a source row is never taller than a
    // result row).
    const double top = sourceRow_, bottom = sourceRow_ + 1.0;
    ++sourceRow_;
    while (!done()) {
        const double rowTop = outRow_ * rowsPerRow_, rowBottom = (outRow_ + 1) * rowsPerRow_;
        const double covered = std::min(bottom, rowBottom) - std::max(top, rowTop);
        if (covered > 0) {
            const auto share = static_cast<float>(covered / rowsPerRow_);
            for (std::size_t i = 0; i < sum_.size(); ++i)
                sum_[i] += share * line_[i];
        }
        // The last result row ends with the last source row, whatever rounding says.
        const bool rowEnds = bottom >= rowBottom - 1e-9 || sourceRow_ == fromHeight_;
        if (!rowEnds)
            break;
        emitRow();
        if (bottom <= rowBottom + 1e-9)
            break;
    }
}

void AreaScaler::emitRow() {
    auto* out = reinterpret_cast<QRgb*>(into_.scanLine(outRow_));
    const float* in = sum_.data();
    for (int x = 0; x < into_.width(); ++x, in += Channels) {
        auto channel = [](float v) {
            return static_cast<uint>(std::clamp(v + 0.5f, 0.0f, 255.0f));
        };
        out[x] = 0xFF000000u | (channel(in[2]) << 16) | (channel(in[1]) << 8) | channel(in[0]);
    }
    std::fill(sum_.begin(), sum_.end(), 0.0f);
    ++outRow_;
}

} // namespace pelorix
