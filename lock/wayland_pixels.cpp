/*
 * Rectangle arithmetic for damage, and the copy that refreshes part of a cover's buffer from a
 * frame whose size may differ. Neither function keeps state or allocates.
 */
#include "lock/wayland_pixels.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace pelorix::lock {

Rect Unite(Rect a, Rect b) {
    // Without these two returns an empty rectangle at the origin would stretch the union to (0,
    // 0).
    if (a.Empty())
        return b;
    if (b.Empty())
        return a;
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.w, b.x + b.w);
    const int bottom = std::max(a.y + a.h, b.y + b.h);
    return {left, top, right - left, bottom - top};
}

void CopyFrameRect(ConstPixelView frame, PixelView target, Rect rect) {
    const FrameReady asked{rect.x, rect.y, rect.w, rect.h};
    const Rect r = ClampToFrame(asked, target.width, target.height);
    if (r.Empty() || !target.pixels)
        return;
    // The columns [r.x, copyRight) of rows [r.y, copyBottom) come from the frame.
    const bool hasFrame = frame.pixels && frame.width > 0 && frame.height > 0;
    // Clamping keeps both limits inside r. For a target of 100x50, a frame of 80x40 and the whole
    // target asked, rows 0 to 39 copy columns 0 to 79 and blacken 80 to 99; rows 40 to 49 are all
    // black.
    const int copyRight = hasFrame ? std::clamp(frame.width, r.x, r.x + r.w) : r.x;
    const int copyBottom = hasFrame ? std::clamp(frame.height, r.y, r.y + r.h) : r.y;
    for (int y = r.y; y < r.y + r.h; ++y) {
        // Strides count bytes, hence the step through std::byte.
        auto* row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::byte*>(target.pixels) +
                                                     static_cast<std::size_t>(y) * target.stride);
        int x = r.x;
        if (y < copyBottom && copyRight > r.x) {
            const auto* source = reinterpret_cast<const std::uint32_t*>(
                reinterpret_cast<const std::byte*>(frame.pixels) +
                static_cast<std::size_t>(y) * frame.stride);
            std::memcpy(row + r.x, source + r.x,
                        static_cast<std::size_t>(copyRight - r.x) * sizeof(std::uint32_t));
            x = copyRight;
        }
        std::fill(row + x, row + r.x + r.w, 0xff000000u);
    }
}

} // namespace pelorix::lock
