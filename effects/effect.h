#pragma once
// One transition effect frame: a pure function of the picture, the progress and the seed,
// callable without a display.
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QString>
#include <array>
#include <cstdint>

namespace pelorix {

// The effects are numbered 0 to 113; the number is the list position in the setup dialog,
// the stored setting and the code the image control receives.
inline constexpr int EffectCount = 114;
// The catalogue's names by effect number, taken from the effect table (where 51 and 88 repeat
// the names of 0 and 86).
extern const std::array<const char*, EffectCount> EffectNames;

enum class EffectPhase { Entry, Exit };

struct EffectFrame {
    const QImage* picture = nullptr; // ARGB32_Premultiplied (or opaque RGB32), the control's size
    QImage* target = nullptr;        // same size and format; the frame is drawn into it
    EffectPhase phase = EffectPhase::Entry;
    // 0 at the first pass, 1 at the last. Entry: 0 shows none of the picture, 1 all of it.
    // Exit: 0 shows all of it, 1 none. Pixels not covered are `empty`.
    double progress = 0;
    std::uint32_t seed = 1;
    // Pixels of the picture per pixel of the design it was laid out for (a 640 x 480 stage shown
    // 2880 x 2160 has 4.5): the effect's bands, blocks and stripes keep their design sizes, and
    // its edges are drawn at the picture's own resolution.
    double scale = 1.0;
    // Only the pixels inside `clip` are written (a null rectangle: all of them), so a frame can
    // be drawn by parts, and only where it changed.
    QRect clip;
    // The pixel of the places the picture does not cover: transparent, or opaque black for a
    // control over a black window, which then needs no blending.
    std::uint32_t empty = 0;
    // What the picture comes in over (or leaves to): where the frame does not show the
    // picture it shows this picture's pixel, as if the frame over `empty` were laid over it.
    // The target's size; in another size it is not used (null: `empty`).
    const QImage* backdrop = nullptr;
};

// Draws one frame of effect number `effect`; numbers outside 0..113 behave as 0, 51 as 0 and
// 88 as 86. Effect 0 has no in-between frames: any progress above 0 shows the whole picture
// (entry) or none of it (exit). Large frames are drawn by bands of rows on a few threads; the
// frame is the same however many.
void DrawEffectFrame(int effect, const EffectFrame& frame);

// Where the frame of `frame` (its picture, phase, progress, seed and scale) may differ from the
// frame at progress `from`: the pixels outside are the same in both.
QRegion EffectChange(int effect, const EffectFrame& frame, double from);

// How many threads frames are drawn and maps are built with (1 to 16; 4 at most by default).
int EffectThreads();
void SetEffectThreads(int threads);

// The distance in pixels the effect travels over a picture of this size (the design's size, for
// a scaled picture); the number of passes of a transition is this extent divided by the grain,
// rounded up. 0 for effect 0 (and the
// numbers that behave as 0): the final state is drawn at once.
int EffectExtent(int effect, QSize size);

// Builds the per-size (and, for random effects, per-seed) maps an effect draws from, so that
// the passes themselves only copy pixels. Calling it is optional (the first frame builds what
// is missing); a transition calls it before its first pass to keep that pass as quick as the
// others.
void PrepareEffect(int effect, QSize size, std::uint32_t seed, double scale = 1.0);

struct EffectTraits {
    // The picture appears in place, pixel by pixel, without moving: the covered area only grows
    // during an entry (and only shrinks during an exit).
    bool uncoversInPlace = false;
    // Frames depend on the seed.
    bool random = false;
};
EffectTraits EffectTraitsOf(int effect);

} // namespace pelorix
