// The one table of effects: number -> name, drawing function (or rank prototype and
// orientation) and travel distance. The catalogue's names, DrawEffectFrame, EffectExtent and
// friends only look things up here.
#include "effects/effect.h"
#include "effects/effect_families.h"
#include "effects/parallel_rows.h"
#include "effects/raster_ops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace pelorix {

using namespace effects;

namespace {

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
    Blind,      // one blind's band (BlindBand)
    HalfBlind,  // half a band, opened from its middle
    TwoSquares, // a checkerboard square (CheckerSquare), twice
};

struct Effect {
    const char* name = nullptr; // nullptr in an alias row: the name of the effect it repeats
    int aliasOf = -1;           // an alias row repeats this number's name and drawing
    Kind kind = Kind::Instant;
    Travel travel = Travel::None;
    RankPrototype rank = nullptr;
    Orientation orientation{};
    bool reverse = false;
    bool random = false;
    MotionPlanner motion = nullptr;
    int variant = 0;
};

constexpr Orientation N{};
constexpr Orientation FX{false, true, false};
constexpr Orientation FY{false, false, true};
constexpr Orientation FXY{false, true, true};
constexpr Orientation T{true, false, false};
constexpr Orientation TFX{true, true, false};
constexpr Orientation TFY{true, false, true};

constexpr Effect Instant(const char* name) {
    return {name, -1, Kind::Instant, Travel::None, nullptr, N, false, false, nullptr, 0};
}
constexpr Effect Ranked(const char* name, RankPrototype rank, Orientation o, Travel travel) {
    return {name, -1, Kind::Ranked, travel, rank, o, false, false, nullptr, 0};
}
constexpr Effect Reversed(const char* name, RankPrototype rank, Orientation o, Travel travel) {
    return {name, -1, Kind::Ranked, travel, rank, o, true, false, nullptr, 0};
}
constexpr Effect Random(const char* name, RankPrototype rank, Orientation o, Travel travel) {
    return {name, -1, Kind::Ranked, travel, rank, o, false, true, nullptr, 0};
}
constexpr Effect Moving(const char* name, MotionPlanner motion, int variant, Travel travel) {
    return {name, -1, Kind::Moving, travel, nullptr, N, false, false, motion, variant};
}
constexpr Effect AliasOf(int effect) {
    Effect e{};
    e.aliasOf = effect;
    return e;
}

using TR = Travel;

// Index = effect number, which is also the position in the setup's list. The catalogue names
// two effects twice; 51 and 88 are those second entries and draw as 0 and 86.
constexpr Effect Effects[] = {
    Instant("No Effect"),                                               // 0
    Ranked("Left To Right", RankWipe, N, TR::Width),                    // 1
    Ranked("Right To Left", RankWipe, FX, TR::Width),                   // 2
    Ranked("Top To Bottom", RankWipe, T, TR::Height),                   // 3
    Ranked("Bottom To Top", RankWipe, TFY, TR::Height),                 // 4
    Reversed("Horz Wipe In", RankWipeOut, N, TR::HalfWidth),            // 5
    Ranked("Horz Wipe Out", RankWipeOut, N, TR::HalfWidth),             // 6
    Reversed("Vert Wipe In", RankWipeOut, T, TR::HalfHeight),           // 7
    Ranked("Vert Wipe Out", RankWipeOut, T, TR::HalfHeight),            // 8
    Moving("Slide Up", PlanSlide, Up, TR::Height),                      // 9
    Moving("Slide Down", PlanSlide, Down, TR::Height),                  // 10
    Moving("Push Up", PlanPush, Up, TR::Height),                        // 11
    Moving("Push Down", PlanPush, Down, TR::Height),                    // 12
    Ranked("Diag TL-BR", RankDiagonal, N, TR::Diagonal),                // 13
    Ranked("Diag BL-TR", RankDiagonal, FY, TR::Diagonal),               // 14
    Ranked("Diag TR-BL", RankDiagonal, FX, TR::Diagonal),               // 15
    Ranked("Diag BR-TL", RankDiagonal, FXY, TR::Diagonal),              // 16
    Ranked("Dbl Diag TL-BR", RankDoubleDiagonal, N, TR::HalfDiagonal),  // 17
    Ranked("Dbl Diag TR-BL", RankDoubleDiagonal, FX, TR::HalfDiagonal), // 18
    Ranked("Diag Out TL-BR", RankDiagonalOut, N, TR::HalfDiagonal),     // 19
    Ranked("Diag Out TR-BL", RankDiagonalOut, FX, TR::HalfDiagonal),    // 20
    Ranked("Diag Quad", RankDiamond, N, TR::HalfDiagonal),              // 21
    Ranked("Explode", RankCircle, N, TR::HalfDiagonal),                 // 22
    Reversed("Implode", RankCircle, N, TR::HalfDiagonal),               // 23
    Moving("Zoom Out", PlanZoomOut, 0, TR::HalfLongest),                // 24
    Moving("Zoom In", PlanZoomIn, 0, TR::HalfLongest),                  // 25
    Ranked("Corners Out", RankCornersOut, N, TR::HalfLongest),          // 26
    Ranked("Horz Interlace", RankInterlace, N, TR::Width),              // 27
    Ranked("Vert Interlace", RankInterlace, T, TR::Height),             // 28
    Ranked("Horz Dbl Pass 2", RankStripesAcross, N, TR::DoubleWidth),   // 29
    Ranked("Vert Dbl Pass 2", RankStripesAcross, T, TR::DoubleHeight),  // 30
    Ranked("Horz Dbl Pass", RankStripesThereBack, N, TR::DoubleHeight), // 31
    Ranked("Vert Dbl Pass", RankStripesThereBack, T, TR::DoubleWidth),  // 32
    Random("Random Lines", RankRandomLines, N, TR::Height),             // 33
    Ranked("Horz Blind", RankBlind, N, TR::Blind),                      // 34
    Ranked("Vert Blind", RankBlind, T, TR::Blind),                      // 35
    Ranked("Double Blind", RankDoubleBlind, N, TR::HalfBlind),          // 36
    Reversed("Swirl In", RankSwirl, N, TR::Longest),                    // 37
    Ranked("Swirl Out", RankSwirl, N, TR::Longest),                     // 38
    Random("Random Block", RankRandomBlocks, N, TR::Longest),           // 39
    Ranked("Checkerboard", RankCheckerboard, N, TR::TwoSquares),        // 40
    Ranked("Vert Dbl Wipe", RankSplitWipe, N, TR::Height),              // 41
    Ranked("Horz Dbl Wipe", RankSplitWipe, T, TR::Width),               // 42
    Ranked("Kaliedescope", RankKaleidoscope, N, TR::HalfDiagonal),      // 43
    Ranked("Dble Wipe Out", RankBoxOut, N, TR::HalfLongest),            // 44
    Reversed("Dble Wipe In", RankBoxOut, N, TR::HalfLongest),           // 45
    Moving("Vert Squash", PlanSquash, 0, TR::HalfHeight),               // 46
    Moving("Vert Pull", PlanPull, 0, TR::HalfHeight),                   // 47
    Moving("Horiz Squash", PlanSquash, 1, TR::HalfWidth),               // 48
    Moving("Horiz Pull", PlanPull, 1, TR::HalfWidth),                   // 49
    Random("Drip", RankDrip, N, TR::Height),                            // 50
    AliasOf(0),                                                         // 51: "No Effect" again
    Moving("Slide Left", PlanSlide, Left, TR::Width),                   // 52
    Moving("Slide Right", PlanSlide, Right, TR::Width),                 // 53
    Moving("Push Left", PlanPush, Left, TR::Width),                     // 54
    Moving("Push Right", PlanPush, Right, TR::Width),                   // 55
    Ranked("Dbl Diag Up", RankChevron, FY, TR::Height),                 // 56
    Ranked("Dbl Diag Down", RankChevron, N, TR::Height),                // 57
    Ranked("Dbl Diag Left", RankChevron, TFX, TR::Width),               // 58
    Ranked("Dbl Diag Right", RankChevron, T, TR::Width),                // 59
    Random("Rand Bars Up", RankRandomBars, FY, TR::Height),             // 60
    Random("Rand Bars Down", RankRandomBars, N, TR::Height),            // 61
    Random("Rand Bars Left", RankRandomBars, TFX, TR::Width),           // 62
    Random("Rand Bars Right", RankRandomBars, T, TR::Width),            // 63
    Random("Sparkle Up", RankSparkle, FY, TR::Height),                  // 64
    Random("Sparkle Down", RankSparkle, N, TR::Height),                 // 65
    Random("Sparkle Left", RankSparkle, TFX, TR::Width),                // 66
    Random("Sparkle Right", RankSparkle, T, TR::Width),                 // 67
    Ranked("Clockwise", RankClock, N, TR::Longest),                     // 68
    Ranked("Counterclockwise", RankClock, FX, TR::Longest),             // 69
    Ranked("Semicircle-RL", RankSemicircle, N, TR::Width),              // 70
    Ranked("Semicircle-LR", RankSemicircle, FX, TR::Width),             // 71
    Ranked("Semicircle In", RankSemicirclesIn, N, TR::HalfDiagonal),    // 72
    Reversed("Semicircle Out", RankSemicirclesIn, N, TR::HalfDiagonal), // 73
    Ranked("Dbl Clockwise", RankDoubleClock, N, TR::HalfLongest),       // 74
    Ranked("Circular Quad", RankQuadCircles, N, TR::HalfLongest),       // 75
    Moving("Diag Slide TL-BR", PlanDiagonalSlide, 0, TR::Longest),      // 76
    Moving("Diag Slide TR-BL", PlanDiagonalSlide, 1, TR::Longest),      // 77
    Moving("Diag Slide BL-TR", PlanDiagonalSlide, 2, TR::Longest),      // 78
    Moving("Diag Slide BR-TL", PlanDiagonalSlide, 3, TR::Longest),      // 79
    Moving("Horz Double Slide", PlanDoubleSlide, 0, TR::HalfWidth),     // 80
    Moving("Vert Double Slide", PlanDoubleSlide, 1, TR::HalfHeight),    // 81
    Moving("Rotate From Left", PlanRotate, 0, TR::Width),               // 82
    Moving("Rotate From Right", PlanRotate, 1, TR::Width),              // 83
    Moving("Rotate From Top", PlanRotate, 2, TR::Height),               // 84
    Moving("Rotate From Bottom", PlanRotate, 3, TR::Height),            // 85
    Moving("Horiz Ctr Stretch", PlanCentreStretch, 0, TR::HalfHeight),  // 86
    Moving("Vert Ctr Stretch", PlanCentreStretch, 1, TR::HalfWidth),    // 87
    AliasOf(86), // 88: "Horiz Ctr Stretch" again
    Moving("Vert Stretch To Ctr", PlanStretchToCentre, 0, TR::HalfHeight), // 89
    Random("Blocks T-B", RankBlocksSweep, N, TR::Height),                  // 90
    Random("Blocks B-T", RankBlocksSweep, FY, TR::Height),                 // 91
    Random("Blocks L-R", RankBlocksSweep, T, TR::Width),                   // 92
    Random("Blocks R-L", RankBlocksSweep, TFX, TR::Width),                 // 93
    Ranked("Growing Blind T-B", RankGrowingBlind, N, TR::Height),          // 94
    Ranked("Growing Blind B-T", RankGrowingBlind, FY, TR::Height),         // 95
    Ranked("Growing Blind L-R", RankGrowingBlind, T, TR::Width),           // 96
    Ranked("Growing Blind R-L", RankGrowingBlind, TFX, TR::Width),         // 97
    Moving("Roll Top To Bottom", PlanRoll, 0, TR::Height),                 // 98
    Moving("Roll Bottom To Top", PlanRoll, 1, TR::Height),                 // 99
    Moving("Roll Left To Right", PlanRoll, 2, TR::Width),                  // 100
    Moving("Roll Right to Left", PlanRoll, 3, TR::Width),                  // 101
    Ranked("Dbl Pass R-L", RankStripePasses, TFX, TR::DoubleWidth),        // 102
    Ranked("Dbl Pass L-R", RankStripePasses, T, TR::DoubleWidth),          // 103
    Ranked("Dbl Pass T-B", RankStripePasses, N, TR::DoubleHeight),         // 104
    Ranked("Dbl Pass B-T", RankStripePasses, FY, TR::DoubleHeight),        // 105
    Reversed("Dbl Horz Wipe In", RankHalvesWipeOut, N, TR::QuarterWidth),  // 106
    Ranked("Dbl Horz Wipe Out", RankHalvesWipeOut, N, TR::QuarterWidth),   // 107
    Reversed("Dbl Vert Wipe In", RankHalvesWipeOut, T, TR::QuarterHeight), // 108
    Ranked("Dbl Vert Wipe Out", RankHalvesWipeOut, T, TR::QuarterHeight),  // 109
    Reversed("Dbl Pass Implode", RankRings, N, TR::Diagonal),              // 110
    Ranked("Dbl Pass Explode", RankRings, N, TR::Diagonal),                // 111
    Moving("Horz Intrlace Slide", PlanInterlaceSlide, 0, TR::Width),       // 112
    Moving("Vert Intrlace Slide", PlanInterlaceSlide, 1, TR::Height),      // 113
};
static_assert(std::size(Effects) == EffectCount, "one row for each effect number, 0 to 113");
static_assert(EffectCount == 114);

constexpr bool AliasesRepeatPlainRows() {
    for (const Effect& e : Effects)
        if (e.aliasOf >= 0 && (e.aliasOf >= EffectCount || Effects[e.aliasOf].aliasOf >= 0))
            return false;
    return true;
}
static_assert(AliasesRepeatPlainRows(), "an alias row repeats a row that is not an alias");

// The number whose drawing an effect number uses: unknown numbers draw as 0, and an alias row
// draws as the row it repeats (so the two also share cached maps).
int Canonical(int effect) {
    if (effect < 0 || effect >= EffectCount)
        return 0;
    const int alias = Effects[effect].aliasOf;
    return alias >= 0 ? alias : effect;
}

const Effect& EffectOf(int effect) {
    return Effects[Canonical(effect)];
}

constexpr std::array<const char*, EffectCount> NamesOf(const Effect (&rows)[EffectCount]) {
    std::array<const char*, EffectCount> names{};
    for (int i = 0; i < EffectCount; ++i)
        names[static_cast<std::size_t>(i)] =
            rows[i].aliasOf >= 0 ? rows[rows[i].aliasOf].name : rows[i].name;
    return names;
}

double UsableScale(double scale) {
    return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

std::shared_ptr<const RankMap> MapOf(int effect, QSize size, std::uint32_t seed, double scale) {
    const Effect& e = EffectOf(effect);
    return CachedRankMap(Canonical(effect), e.rank, e.orientation, e.reverse, size,
                         e.random ? seed : 0u, UsableScale(scale));
}

double Progress(double progress) {
    return std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
}

MotionPlan Plan(const Effect& e, const QImage& picture, bool entry, double progress, double scale) {
    return e.motion(Motion{picture, entry, Progress(progress), e.variant, UsableScale(scale)});
}

// The frame's backdrop where the drawing can use it: the target's size, in the fast format
// (converted into `converted` when it is not).
Uncovered UncoveredOf(const EffectFrame& frame, QSize targetSize, QImage& converted) {
    const QImage* backdrop = frame.backdrop;
    if (backdrop == nullptr || backdrop->isNull() || backdrop->size() != targetSize)
        return {nullptr, frame.empty};
    if (backdrop->format() != QImage::Format_ARGB32_Premultiplied &&
        backdrop->format() != QImage::Format_RGB32) {
        converted = backdrop->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        backdrop = &converted;
    }
    return {backdrop, frame.empty};
}

// Whether an instant effect shows the picture at this progress.
bool InstantShows(bool entry, double progress) {
    return (Progress(progress) > 0) == entry;
}

} // namespace

const std::array<const char*, EffectCount> EffectNames = NamesOf(Effects);

void DrawEffectFrame(int effect, const EffectFrame& frame) {
    if (frame.target == nullptr)
        return;
    QImage backdropConverted;
    QImage& target = *frame.target;
    if (frame.picture == nullptr || frame.picture->isNull()) {
        const Uncovered uncovered = UncoveredOf(frame, target.size(), backdropConverted);
        if (uncovered.hasBackdrop())
            FillRect(target, target.rect(), uncovered);
        else
            target.fill(frame.empty);
        return;
    }
    // The passes are meant to receive the fast format; anything else is converted here so a
    // careless caller gets a slow frame rather than a wrong one.
    QImage converted;
    const QImage* picture = frame.picture;
    // RGB32 pixels are opaque premultiplied ones already.
    if (picture->format() != QImage::Format_ARGB32_Premultiplied &&
        picture->format() != QImage::Format_RGB32) {
        converted = picture->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        picture = &converted;
    }
    const bool usable = target.format() == QImage::Format_ARGB32_Premultiplied ||
                        target.format() == QImage::Format_RGB32;
    if (target.size() != picture->size() || !usable)
        target = QImage(picture->size(), QImage::Format_ARGB32_Premultiplied);
    if (target.isNull())
        return;
    const QRect clip = frame.clip.isNull() ? target.rect() : frame.clip & target.rect();
    if (clip.isEmpty())
        return;
    const bool entry = frame.phase == EffectPhase::Entry;
    const Effect& e = EffectOf(effect);
    const Uncovered uncovered = UncoveredOf(frame, target.size(), backdropConverted);
    switch (e.kind) {
    case Kind::Instant:
        if (InstantShows(entry, frame.progress))
            DrawMotion(RemapPlan(IdentityMap(picture->width()), IdentityMap(picture->height())),
                       *picture, target, clip, uncovered);
        else
            FillRect(target, clip, uncovered);
        return;
    case Kind::Ranked:
        DrawRanked(*MapOf(effect, picture->size(), frame.seed, frame.scale), *picture, target,
                   entry, Progress(frame.progress), clip, uncovered);
        return;
    case Kind::Moving:
        DrawMotion(Plan(e, *picture, entry, frame.progress, frame.scale), *picture, target, clip,
                   uncovered);
        return;
    }
}

QRegion EffectChange(int effect, const EffectFrame& frame, double from) {
    if (frame.picture == nullptr || frame.picture->isNull())
        return {};
    const QImage& picture = *frame.picture;
    const bool entry = frame.phase == EffectPhase::Entry;
    const Effect& e = EffectOf(effect);
    switch (e.kind) {
    case Kind::Instant:
        return InstantShows(entry, from) == InstantShows(entry, frame.progress)
                   ? QRegion()
                   : QRegion(picture.rect());
    case Kind::Ranked:
        return RankedChange(*MapOf(effect, picture.size(), frame.seed, frame.scale), Progress(from),
                            Progress(frame.progress));
    case Kind::Moving:
        // What moves may change anywhere it was or is.
        return QRegion(Plan(e, picture, entry, from, frame.scale).covered |
                       Plan(e, picture, entry, frame.progress, frame.scale).covered);
    }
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
        return std::min(BlindBand, h);
    case TR::HalfBlind:
        return std::min(BlindBand / 2, h);
    case TR::TwoSquares:
        return std::min(2 * CheckerSquare, 2 * longest);
    }
    return 0;
}

void PrepareEffect(int effect, QSize size, std::uint32_t seed, double scale) {
    if (EffectOf(effect).kind == Kind::Ranked && !size.isEmpty())
        (void)MapOf(effect, size, seed, scale);
}

int EffectThreads() {
    return DrawingThreads();
}

void SetEffectThreads(int threads) {
    SetDrawingThreads(threads);
}

EffectTraits EffectTraitsOf(int effect) {
    const Effect& e = EffectOf(effect);
    return {e.kind != Kind::Moving, e.random};
}

} // namespace pelorix
