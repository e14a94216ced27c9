// The one table of effects: number -> drawing function (or rank prototype and orientation)
// and travel distance. DrawEffectFrame, EffectExtent and friends only look things up here.
#include "imagecontrol/effects/effect.h"
#include "imagecontrol/effects/effect_families.h"
#include "imagecontrol/effects/parallel_rows.h"
#include "imagecontrol/effects/raster_ops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace pelorix {

using namespace effects;

namespace {

// Maps an effect number to one constant row and runs whichever of three drawing methods that row
// names: show or hide at once, uncover through a cached rank map, or plan a moved frame and draw
// it. A number is first made canonical, so unknown numbers and alias rows reach a plain row before
// its fields are read. Progress and scale are then forced into a usable range, and the row's
// function pointers go to the shared raster code. Drawing, change regions, travel distances and
// map preparation read the same row, which keeps them in step. The table is constant and checked
// at compile time, so the only state that lasts between frames is behind the rank map cache and
// the thread setting.
enum class Kind { Instant, Ranked, Moving };

// How far an effect travels, from which the number of passes follows.
enum class Travel {
    None,
    Width,
    Height,
    HalfWidth,
    HalfHeight,
    QuarterWidth,
    QuarterHeight,
    DoubleWidth,
    DoubleHeight,
    Longest,
    HalfLongest,
    HalfDiagonal,
    Diagonal,
    Blind,      // one blind's band
    HalfBlind,  // half a band, opened from its middle
    TwoSquares, // a checkerboard square, twice
};

struct Effect {
    Kind kind = Kind::Instant;
    Travel travel = Travel::None;
    // Set in ranked rows and null elsewhere, so the kind must be tested before it is used.
    RankPrototype rank = nullptr;
    Orientation orientation{};
    // Ranked rows: the same prototype with its order turned round, as in 5 and 6, which share
    // RankWipeOut.
    bool reverse = false;
    // Decides whether the caller's seed reaches the map; it is also what EffectTraitsOf reports.
    bool random = false;
    // Set in moving rows and null elsewhere; Plan calls it without a test.
    MotionPlanner motion = nullptr;
    // Handed to the planner unchanged; its meaning differs per planner, for example a Direction
    // for PlanSlide but a hinge for PlanRotate.
    int variant = 0;
};

// Orientations that let one prototype serve several directions. The flips name the axes of the
// picture, not those of the prototype: row 4 turns a left-to-right wipe into bottom-to-top with
// TFY, while row 58 turns a downward chevron to the left with TFX.
constexpr Orientation N{};
constexpr Orientation FX{false, true, false};
constexpr Orientation FY{false, false, true};
constexpr Orientation FXY{false, true, true};
constexpr Orientation T{true, false, false};
constexpr Orientation TFX{true, true, false};
constexpr Orientation TFY{true, false, true};

constexpr Effect Instant() {
    return {};
}
constexpr Effect Ranked(RankPrototype rank, Orientation o, Travel travel) {
    return {Kind::Ranked, travel, rank, o, false, false, nullptr, 0};
}
constexpr Effect Reversed(RankPrototype rank, Orientation o, Travel travel) {
    return {Kind::Ranked, travel, rank, o, true, false, nullptr, 0};
}
constexpr Effect Random(RankPrototype rank, Orientation o, Travel travel) {
    return {Kind::Ranked, travel, rank, o, false, true, nullptr, 0};
}
constexpr Effect Moving(MotionPlanner motion, int variant, Travel travel) {
    return {Kind::Moving, travel, nullptr, N, false, false, motion, variant};
}

using TR = Travel;

// Index = effect number. 51 and 88 repeat the entries of 0 and 86, whose names they share.
const std::array<Effect, 114> Effects = {
    Instant(),                                         // 0 No Effect
    Ranked(RankWipe, N, TR::Width),                    // 1 Left To Right
    Ranked(RankWipe, FX, TR::Width),                   // 2 Right To Left
    Ranked(RankWipe, T, TR::Height),                   // 3 Top To Bottom
    Ranked(RankWipe, TFY, TR::Height),                 // 4 Bottom To Top
    Reversed(RankWipeOut, N, TR::HalfWidth),           // 5 Horz Wipe In
    Ranked(RankWipeOut, N, TR::HalfWidth),             // 6 Horz Wipe Out
    Reversed(RankWipeOut, T, TR::HalfHeight),          // 7 Vert Wipe In
    Ranked(RankWipeOut, T, TR::HalfHeight),            // 8 Vert Wipe Out
    Moving(PlanSlide, Up, TR::Height),                 // 9 Slide Up
    Moving(PlanSlide, Down, TR::Height),               // 10 Slide Down
    Moving(PlanPush, Up, TR::Height),                  // 11 Push Up
    Moving(PlanPush, Down, TR::Height),                // 12 Push Down
    Ranked(RankDiagonal, N, TR::Diagonal),             // 13 Diag TL-BR
    Ranked(RankDiagonal, FY, TR::Diagonal),            // 14 Diag BL-TR
    Ranked(RankDiagonal, FX, TR::Diagonal),            // 15 Diag TR-BL
    Ranked(RankDiagonal, FXY, TR::Diagonal),           // 16 Diag BR-TL
    Ranked(RankDoubleDiagonal, N, TR::HalfDiagonal),   // 17 Dbl Diag TL-BR
    Ranked(RankDoubleDiagonal, FX, TR::HalfDiagonal),  // 18 Dbl Diag TR-BL
    Ranked(RankDiagonalOut, N, TR::HalfDiagonal),      // 19 Diag Out TL-BR
    Ranked(RankDiagonalOut, FX, TR::HalfDiagonal),     // 20 Diag Out TR-BL
    Ranked(RankDiamond, N, TR::HalfDiagonal),          // 21 Diag Quad
    Ranked(RankCircle, N, TR::HalfDiagonal),           // 22 Explode
    Reversed(RankCircle, N, TR::HalfDiagonal),         // 23 Implode
    Moving(PlanZoomOut, 0, TR::HalfLongest),           // 24 Zoom Out
    Moving(PlanZoomIn, 0, TR::HalfLongest),            // 25 Zoom In
    Ranked(RankCornersOut, N, TR::HalfLongest),        // 26 Corners Out
    Ranked(RankInterlace, N, TR::Width),               // 27 Horz Interlace
    Ranked(RankInterlace, T, TR::Height),              // 28 Vert Interlace
    Ranked(RankStripesAcross, N, TR::DoubleWidth),     // 29 Horz Dbl Pass 2
    Ranked(RankStripesAcross, T, TR::DoubleHeight),    // 30 Vert Dbl Pass 2
    Ranked(RankStripesThereBack, N, TR::DoubleHeight), // 31 Horz Dbl Pass
    Ranked(RankStripesThereBack, T, TR::DoubleWidth),  // 32 Vert Dbl Pass
    Random(RankRandomLines, N, TR::Height),            // 33 Random Lines
    Ranked(RankBlind, N, TR::Blind),                   // 34 Horz Blind
    Ranked(RankBlind, T, TR::Blind),                   // 35 Vert Blind
    Ranked(RankDoubleBlind, N, TR::HalfBlind),         // 36 Double Blind
    Reversed(RankSwirl, N, TR::Longest),               // 37 Swirl In
    Ranked(RankSwirl, N, TR::Longest),                 // 38 Swirl Out
    Random(RankRandomBlocks, N, TR::Longest),          // 39 Random Block
    Ranked(RankCheckerboard, N, TR::TwoSquares),       // 40 Checkerboard
    Ranked(RankSplitWipe, N, TR::Height),              // 41 Vert Dbl Wipe
    Ranked(RankSplitWipe, T, TR::Width),               // 42 Horz Dbl Wipe
    Ranked(RankKaleidoscope, N, TR::HalfDiagonal),     // 43 Kaliedescope
    Ranked(RankBoxOut, N, TR::HalfLongest),            // 44 Dble Wipe Out
    Reversed(RankBoxOut, N, TR::HalfLongest),          // 45 Dble Wipe In
    Moving(PlanSquash, 0, TR::HalfHeight),             // 46 Vert Squash
    Moving(PlanPull, 0, TR::HalfHeight),               // 47 Vert Pull
    Moving(PlanSquash, 1, TR::HalfWidth),              // 48 Horiz Squash
    Moving(PlanPull, 1, TR::HalfWidth),                // 49 Horiz Pull
    Random(RankDrip, N, TR::Height),                   // 50 Drip
    Instant(),                                         // 51 No Effect
    Moving(PlanSlide, Left, TR::Width),                // 52 Slide Left
    Moving(PlanSlide, Right, TR::Width),               // 53 Slide Right
    Moving(PlanPush, Left, TR::Width),                 // 54 Push Left
    Moving(PlanPush, Right, TR::Width),                // 55 Push Right
    Ranked(RankChevron, FY, TR::Height),               // 56 Dbl Diag Up
    Ranked(RankChevron, N, TR::Height),                // 57 Dbl Diag Down
    Ranked(RankChevron, TFX, TR::Width),               // 58 Dbl Diag Left
    Ranked(RankChevron, T, TR::Width),                 // 59 Dbl Diag Right
    Random(RankRandomBars, FY, TR::Height),            // 60 Rand Bars Up
    Random(RankRandomBars, N, TR::Height),             // 61 Rand Bars Down
    Random(RankRandomBars, TFX, TR::Width),            // 62 Rand Bars Left
    Random(RankRandomBars, T, TR::Width),              // 63 Rand Bars Right
    Random(RankSparkle, FY, TR::Height),               // 64 Sparkle Up
    Random(RankSparkle, N, TR::Height),                // 65 Sparkle Down
    Random(RankSparkle, TFX, TR::Width),               // 66 Sparkle Left
    Random(RankSparkle, T, TR::Width),                 // 67 Sparkle Right
    Ranked(RankClock, N, TR::Longest),                 // 68 Clockwise
    Ranked(RankClock, FX, TR::Longest),                // 69 Counterclockwise
    Ranked(RankSemicircle, N, TR::Width),              // 70 Semicircle-RL
    Ranked(RankSemicircle, FX, TR::Width),             // 71 Semicircle-LR
    Ranked(RankSemicirclesIn, N, TR::HalfDiagonal),    // 72 Semicircle In
    Reversed(RankSemicirclesIn, N, TR::HalfDiagonal),  // 73 Semicircle Out
    Ranked(RankDoubleClock, N, TR::HalfLongest),       // 74 Dbl Clockwise
    Ranked(RankQuadCircles, N, TR::HalfLongest),       // 75 Circular Quad
    Moving(PlanDiagonalSlide, 0, TR::Longest),         // 76 Diag Slide TL-BR
    Moving(PlanDiagonalSlide, 1, TR::Longest),         // 77 Diag Slide TR-BL
    Moving(PlanDiagonalSlide, 2, TR::Longest),         // 78 Diag Slide BL-TR
    Moving(PlanDiagonalSlide, 3, TR::Longest),         // 79 Diag Slide BR-TL
    Moving(PlanDoubleSlide, 0, TR::HalfWidth),         // 80 Horz Double Slide
    Moving(PlanDoubleSlide, 1, TR::HalfHeight),        // 81 Vert Double Slide
    Moving(PlanRotate, 0, TR::Width),                  // 82 Rotate From Left
    Moving(PlanRotate, 1, TR::Width),                  // 83 Rotate From Right
    Moving(PlanRotate, 2, TR::Height),                 // 84 Rotate From Top
    Moving(PlanRotate, 3, TR::Height),                 // 85 Rotate From Bottom
    Moving(PlanCentreStretch, 0, TR::HalfHeight),      // 86 Horiz Ctr Stretch
    Moving(PlanCentreStretch, 1, TR::HalfWidth),       // 87 Vert Ctr Stretch
    Moving(PlanCentreStretch, 0, TR::HalfHeight),      // 88 Horiz Ctr Stretch
    Moving(PlanStretchToCentre, 0, TR::HalfHeight),    // 89 Vert Stretch To Ctr
    Random(RankBlocksSweep, N, TR::Height),            // 90 Blocks T-B
    Random(RankBlocksSweep, FY, TR::Height),           // 91 Blocks B-T
    Random(RankBlocksSweep, T, TR::Width),             // 92 Blocks L-R
    Random(RankBlocksSweep, TFX, TR::Width),           // 93 Blocks R-L
    Ranked(RankGrowingBlind, N, TR::Height),           // 94 Growing Blind T-B
    Ranked(RankGrowingBlind, FY, TR::Height),          // 95 Growing Blind B-T
    Ranked(RankGrowingBlind, T, TR::Width),            // 96 Growing Blind L-R
    Ranked(RankGrowingBlind, TFX, TR::Width),          // 97 Growing Blind R-L
    Moving(PlanRoll, 0, TR::Height),                   // 98 Roll Top To Bottom
    Moving(PlanRoll, 1, TR::Height),                   // 99 Roll Bottom To Top
    Moving(PlanRoll, 2, TR::Width),                    // 100 Roll Left To Right
    Moving(PlanRoll, 3, TR::Width),                    // 101 Roll Right to Left
    Ranked(RankStripePasses, TFX, TR::DoubleWidth),    // 102 Dbl Pass R-L
    Ranked(RankStripePasses, T, TR::DoubleWidth),      // 103 Dbl Pass L-R
    Ranked(RankStripePasses, N, TR::DoubleHeight),     // 104 Dbl Pass T-B
    Ranked(RankStripePasses, FY, TR::DoubleHeight),    // 105 Dbl Pass B-T
    Reversed(RankHalvesWipeOut, N, TR::QuarterWidth),  // 106 Dbl Horz Wipe In
    Ranked(RankHalvesWipeOut, N, TR::QuarterWidth),    // 107 Dbl Horz Wipe Out
    Reversed(RankHalvesWipeOut, T, TR::QuarterHeight), // 108 Dbl Vert Wipe In
    Ranked(RankHalvesWipeOut, T, TR::QuarterHeight),   // 109 Dbl Vert Wipe Out
    Reversed(RankRings, N, TR::Diagonal),              // 110 Dbl Pass Implode
    Ranked(RankRings, N, TR::Diagonal),                // 111 Dbl Pass Explode
    Moving(PlanInterlaceSlide, 0, TR::Width),          // 112 Horz Intrlace Slide
    Moving(PlanInterlaceSlide, 1, TR::Height),         // 113 Vert Intrlace Slide
};

// The number whose drawing an effect number uses: unknown numbers draw as 0, and the two
// repeated names draw as their first occurrence (so they also share cached maps).
int Canonical(int effect) {
    if (effect < 0 || effect >= static_cast<int>(Effects.size()) || effect == 51)
        return 0;
    return effect == 88 ? 86 : effect;
}

const Effect& EffectOf(int effect) {
    return Effects[static_cast<std::size_t>(Canonical(effect))];
}

// Zero, negative, infinite and NaN scales count as 1. The finite test is needed for infinity,
// which would pass the comparison with 0.
double UsableScale(double scale) {
    return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

// For ranked rows only, as other rows have no prototype to pass. The arguments are brought to one
// form first: an alias uses its target's number, an unusable scale becomes 1, and a row that is
// not random gets seed 0, so that a new seed does not ask for another copy of the same map.
std::shared_ptr<const RankMap> MapOf(int effect, QSize size, std::uint32_t seed, double scale) {
    const Effect& e = EffectOf(effect);
    return CachedRankMap(Canonical(effect), e.rank, e.orientation, e.reverse, size,
                         e.random ? seed : 0u, UsableScale(scale));
}

// NaN needs its own test because std::clamp would hand it back unchanged. As 0 it means the start:
// nothing shown on entry, the whole picture on exit.
double Progress(double progress) {
    return std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
}

// For moving rows only, since the planner is null in others. The Motion refers to the picture just
// for this call; the returned plan holds no reference to it, so drawing takes the picture again.
MotionPlan Plan(const Effect& e, const QImage& picture, bool entry, double progress, double scale) {
    return e.motion(Motion{picture, entry, Progress(progress), e.variant, UsableScale(scale)});
}

// Whether an instant effect shows the picture at this progress.
bool InstantShows(bool entry, double progress) {
    // On entry any progress above 0 shows the picture; on exit only 0 does. At 0.5 an entry
    // compares true with true and shows it, while an exit compares true with false and does not.
    return (Progress(progress) > 0) == entry;
}

} // namespace

// Settles the formats, the target's size and the clip before it looks at the kind, so the three
// branches can rely on matching images and a clip that is not empty and lies inside the target.
void DrawEffectFrame(int effect, const EffectFrame& frame) {
    if (frame.target == nullptr)
        return;
    QImage& target = *frame.target;
    // Without a picture there is no size to match, so the target keeps its own and is filled.
    if (frame.picture == nullptr || frame.picture->isNull()) {
        target.fill(frame.empty);
        return;
    }
    // The passes are meant to receive the fast format; anything else is converted here so a
    // careless caller gets a slow frame rather than a wrong one.
    QImage converted;
    // Points either to the caller's image or to the local copy, which is declared outside the
    // branch so that it lives until the drawing is done.
    const QImage* picture = frame.picture;
    // RGB32 pixels are opaque premultiplied ones already.
    if (picture->format() != QImage::Format_ARGB32_Premultiplied &&
        picture->format() != QImage::Format_RGB32) {
        converted = picture->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        picture = &converted;
    }
    const bool usable = target.format() == QImage::Format_ARGB32_Premultiplied ||
                        target.format() == QImage::Format_RGB32;
    // The caller's image is replaced here, and whatever it held goes with it. A caller that draws
    // a frame by parts should pass a target of the right size and format from the first part on.
    if (target.size() != picture->size() || !usable)
        target = QImage(picture->size(), QImage::Format_ARGB32_Premultiplied);
    // A QImage whose memory could not be allocated is null, and there is nothing to draw into.
    if (target.isNull())
        return;
    // The null test looks at the caller's rectangle, not at the intersection: a clip wholly
    // outside the target means no pixels, not all of them. On a target 640 wide, a clip 100 wide
    // starting at x = 600 is cut to 40.
    const QRect clip = frame.clip.isNull() ? target.rect() : frame.clip & target.rect();
    if (clip.isEmpty())
        return;
    const bool entry = frame.phase == EffectPhase::Entry;
    const Effect& e = EffectOf(effect);
    switch (e.kind) {
    case Kind::Instant:
        // Showing the picture is a remap in which each column and row reads itself, so it uses the
        // same clipped drawing as the moving effects.
        if (InstantShows(entry, frame.progress))
            DrawMotion(RemapPlan(IdentityMap(picture->width()), IdentityMap(picture->height())),
                       *picture, target, clip, frame.empty);
        else
            FillRect(target, clip, frame.empty);
        return;
    case Kind::Ranked:
        // The temporary shared pointer lasts until the end of this statement, so the map stays
        // alive while it is drawn from, even if the cache lets go of it meanwhile.
        DrawRanked(*MapOf(effect, picture->size(), frame.seed, frame.scale), *picture, target,
                   entry, Progress(frame.progress), clip, frame.empty);
        return;
    case Kind::Moving:
        // The raw progress is enough here, because Plan limits it; the ranked branch has to do so
        // itself.
        DrawMotion(Plan(e, *picture, entry, frame.progress, frame.scale), *picture, target, clip,
                   frame.empty);
        return;
    }
}

// Works from the picture's geometry and needs no target. Both progress values go through the same
// limits as in drawing, so the region matches the frames that DrawEffectFrame makes.
QRegion EffectChange(int effect, const EffectFrame& frame, double from) {
    if (frame.picture == nullptr || frame.picture->isNull())
        return {};
    const QImage& picture = *frame.picture;
    const bool entry = frame.phase == EffectPhase::Entry;
    const Effect& e = EffectOf(effect);
    switch (e.kind) {
    case Kind::Instant:
        // On entry, going from 0 to 0.4 changes the whole picture, and going from 0.4 to 0.9
        // changes nothing.
        return InstantShows(entry, from) == InstantShows(entry, frame.progress)
                   ? QRegion()
                   : QRegion(picture.rect());
    case Kind::Ranked:
        // Both progress values are read against one map, so the seed and scale must be those the
        // frames are drawn with.
        return RankedChange(*MapOf(effect, picture.size(), frame.seed, frame.scale), Progress(from),
                            Progress(frame.progress));
    case Kind::Moving:
        // What moves may change anywhere it was or is.
        return QRegion(Plan(e, picture, entry, from, frame.scale).covered |
                       Plan(e, picture, entry, frame.progress, frame.scale).covered);
    }
    // Not reached for the three kinds above. The whole picture is the cautious answer: too large a
    // region costs time, too small a one leaves old pixels standing.
    return QRegion(picture.rect());
}

int EffectExtent(int effect, QSize size) {
    const int w = std::max(0, size.width());
    const int h = std::max(0, size.height());
    const int longest = std::max(w, h);
    const auto diagonal = static_cast<int>(std::lround(std::hypot(w, h)));
    switch (EffectOf(effect).travel) {
    case TR::None:
        return 0;
    case TR::Width:
        return w;
    case TR::Height:
        return h;
    case TR::HalfWidth:
        return (w + 1) / 2;
    case TR::HalfHeight:
        return (h + 1) / 2;
    case TR::QuarterWidth:
        return (w + 3) / 4;
    case TR::QuarterHeight:
        return (h + 3) / 4;
    case TR::DoubleWidth:
        return 2 * w;
    case TR::DoubleHeight:
        return 2 * h;
    case TR::Longest:
        return longest;
    case TR::HalfLongest:
        return (longest + 1) / 2;
    case TR::HalfDiagonal:
        return (diagonal + 1) / 2;
    case TR::Diagonal:
        return diagonal;
    case TR::Blind:
        return std::min(48, h);
    case TR::HalfBlind:
        return std::min(24, h);
    case TR::TwoSquares:
        return std::min(128, 2 * longest);
    }
    return 0;
}

// Asks for the map exactly as drawing will and drops the result, leaving the cache to hold it. It
// helps only if size and scale, and the seed of a random effect, match the later frames. Moving
// and instant effects have no map, and an empty size is skipped.
void PrepareEffect(int effect, QSize size, std::uint32_t seed, double scale) {
    if (EffectOf(effect).kind == Kind::Ranked && !size.isEmpty())
        (void)MapOf(effect, size, seed, scale);
}

int EffectThreads() {
    return DrawingThreads();
}

// The number is passed on as given; no range is applied here.
void SetEffectThreads(int threads) {
    SetDrawingThreads(threads);
}

// Instant effects count as uncovering in place, since the picture appears without moving. Aliases
// and unknown numbers report the traits of the row they draw as.
EffectTraits EffectTraitsOf(int effect) {
    const Effect& e = EffectOf(effect);
    return {e.kind != Kind::Moving, e.random};
}

} // namespace pelorix
