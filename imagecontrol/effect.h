#pragma once
// One transition effect frame: a pure function of the picture, the progress and the seed,
// callable without a display.
#include <QImage>
#include <QString>
#include <cstdint>

namespace pelorix {

enum class EffectPhase { Entry, Exit };

struct EffectFrame {
    const QImage* picture = nullptr; // Format_ARGB32_Premultiplied, the control's size
    QImage* target = nullptr;        // same size and format; the frame is drawn into it
    EffectPhase phase = EffectPhase::Entry;
    // 0 at the first pass, 1 at the last. Entry: 0 shows none of the picture, 1 all of it.
    // Exit: 0 shows all of it, 1 none. Pixels not covered are transparent (0).
    double progress = 0;
    std::uint32_t seed = 1;
};

// Draws one frame of effect number `effect`; numbers outside 0..113 behave as 0.
void DrawEffectFrame(int effect, const EffectFrame& frame);

// The distance in pixels the effect travels over a picture of this size; the number of passes
// of a transition is this extent divided by the grain, rounded up.
int EffectExtent(int effect, QSize size);

} // namespace pelorix
