#pragma once
// The one pixel operation of the Wayland covers: bringing a rectangle of a cover's buffer up
// to date from the child's frame. Pure, so that its edges can be tested without a compositor.
#include "lock/supervision.h"

#include <cstdint>

namespace pelorix::lock {

// 32-bit pixels, `stride` bytes per row.
struct PixelView {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};
struct ConstPixelView {
    const std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// The smallest rectangle holding both (an empty one adds nothing).
Rect Unite(Rect a, Rect b);

// Copies `rect` (clamped to `target`) from `frame` at the same place; what lies outside the
// frame, or all of it when the frame has no pixels, becomes black. The frame can be smaller or
// larger than the target (it lags behind a resize of the output).
void CopyFrameRect(ConstPixelView frame, PixelView target, Rect rect);

} // namespace pelorix::lock
