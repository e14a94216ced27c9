#pragma once
// The effect families: rank-map prototypes for the effects that uncover the picture in place,
// and drawing functions for the effects that move or reshape it. The table in effect_table.cpp
// turns them into the 114 numbered effects.
#include "effects/rank_map.h"
#include "effects/raster_ops.h"

#include <QImage>
#include <QRect>
#include <cstdint>
#include <utility>
#include <vector>

namespace pelorix::effects {

// Band sizes in design pixels, fixed so that stripes stay recognisable at any picture size. The
// effects that open band by band travel one band (or a square twice), not the whole picture.
inline constexpr int StripeBand = 8;
inline constexpr int BlindBand = 48;
inline constexpr int CheckerSquare = 64;

// Prototypes, written for one orientation (named in the comment).
void RankWipe(RankGrid& g);             // left to right
void RankWipeOut(RankGrid& g);          // from the vertical centre line to both sides
void RankSplitWipe(RankGrid& g);        // left half downwards, right half upwards
void RankHalvesWipeOut(RankGrid& g);    // each half from its own centre line outwards
void RankBoxOut(RankGrid& g);           // a rectangle growing from the centre
void RankDiagonal(RankGrid& g);         // from the top-left corner
void RankDoubleDiagonal(RankGrid& g);   // from the top-left and bottom-right corners
void RankDiagonalOut(RankGrid& g);      // from the other diagonal towards those corners
void RankDiamond(RankGrid& g);          // a diamond growing from the centre
void RankCornersOut(RankGrid& g);       // rectangles growing out of the four corners
void RankChevron(RankGrid& g);          // a V moving down, its point first
void RankInterlace(RankGrid& g);        // row bands alternately left-right and right-left
void RankStripePasses(RankGrid& g);     // even row bands downwards, then the odd ones
void RankStripesThereBack(RankGrid& g); // even row bands downwards, odd ones back up
void RankStripesAcross(RankGrid& g);    // even row bands to the right, odd ones back left
void RankBlind(RankGrid& g);            // row bands each opening downwards
void RankDoubleBlind(RankGrid& g);      // row bands each opening from its middle
void RankGrowingBlind(RankGrid& g);     // row bands opening one after another downwards
void RankCheckerboard(RankGrid& g);     // squares of one colour, then of the other

void RankCircle(RankGrid& g);        // a disc growing from the centre
void RankRings(RankGrid& g);         // every other ring outwards, then the rest
void RankClock(RankGrid& g);         // a clockwise sweep from twelve o'clock
void RankDoubleClock(RankGrid& g);   // two opposite hands sweeping clockwise
void RankQuadCircles(RankGrid& g);   // a disc growing in each quarter
void RankSemicircle(RankGrid& g);    // a half disc growing from the right edge
void RankSemicirclesIn(RankGrid& g); // half discs from the top and bottom edges
void RankSwirl(RankGrid& g);         // a spiral arm winding out from the centre
void RankKaleidoscope(RankGrid& g);  // an eightfold mirrored flower from the centre

void RankRandomBlocks(RankGrid& g); // squares in a random order
void RankRandomLines(RankGrid& g);  // rows in a random order
void RankRandomBars(RankGrid& g);   // columns each wiping down from a random start
void RankDrip(RankGrid& g);         // thin columns running down at random speeds
void RankSparkle(RankGrid& g);      // random pixels with a front moving down
void RankBlocksSweep(RankGrid& g);  // squares row by row downwards, jagged at random

// Moving and reshaping effects: each plans one frame (where each of its pixels comes from),
// and DrawMotion draws any part of the planned frame.
struct Motion {
    const QImage& picture;
    bool entry;
    double progress;
    int variant;  // direction or flavour, per family
    double scale; // picture pixels per design pixel
};

struct MotionPlan {
    enum class Kind { Remap, Turn, Bands };
    Kind kind = Kind::Remap;
    // Remap: target(x, y) = picture(columns[x], rows[y]); then the lines listed in `shade`
    // (rows, or columns) darkened, by a light of 0 to 256.
    AxisMap columns, rows;
    bool shadeRows = true;
    std::vector<std::pair<int, std::uint32_t>> shade;
    // Turn: about a column hinge, target column x reads picture column source[x] at picture row
    // (start[x] + y * step[x]) >> 16; about a row hinge, target row y reads picture row
    // source[y] at picture column (start[y] + x * step[y]) >> 16. -1 or out of range: empty.
    bool aboutColumn = true;
    std::vector<int> source;
    std::vector<std::int64_t> start, step;
    // Bands: the picture cut into bands (of rows, or of columns) at `bandStart` (ending at the
    // next start or the picture's end), each moved along the other axis by `bandMove`.
    bool bandRows = true;
    std::vector<int> bandStart, bandMove;
    // Everything the frame takes from the picture lies inside this rectangle.
    QRect covered;
};
using MotionPlanner = MotionPlan (*)(const Motion& m);

// Within `clip`: the planned frame, uncovered where it shows nothing.
void DrawMotion(const MotionPlan& plan, const QImage& picture, QImage& target, QRect clip,
                const Uncovered& uncovered);

enum Direction { Up = 0, Down = 1, Left = 2, Right = 3 };

MotionPlan PlanSlide(const Motion& m);          // variant: Direction
MotionPlan PlanDiagonalSlide(const Motion& m);  // variant: 0 TL-BR, 1 TR-BL, 2 BL-TR, 3 BR-TL
MotionPlan PlanDoubleSlide(const Motion& m);    // variant: 0 halves left/right, 1 top/bottom
MotionPlan PlanPull(const Motion& m);           // variant: 0 vertical, 1 horizontal
MotionPlan PlanInterlaceSlide(const Motion& m); // variant: 0 row bands, 1 column bands
MotionPlan PlanPush(const Motion& m);           // variant: Direction
MotionPlan PlanZoomOut(const Motion& m);
MotionPlan PlanZoomIn(const Motion& m);
MotionPlan PlanSquash(const Motion& m);        // variant: 0 vertical, 1 horizontal
MotionPlan PlanCentreStretch(const Motion& m); // variant: 0 from the horizontal line, 1 vertical
MotionPlan PlanStretchToCentre(const Motion& m);
MotionPlan PlanRotate(const Motion& m); // variant: hinge 0 left, 1 right, 2 top, 3 bottom
MotionPlan PlanRoll(const Motion& m);   // variant: 0 T-B, 1 B-T, 2 L-R, 3 R-L

// A plan that remaps through two axis maps, its covered rectangle filled in.
MotionPlan RemapPlan(AxisMap columns, AxisMap rows);

} // namespace pelorix::effects
