#pragma once
// The effect families: rank-map prototypes for the effects that uncover the picture in place,
// and drawing functions for the effects that move or reshape it. The table in effect_table.cpp
// turns them into the 114 numbered effects.
#include "imagecontrol/effects/rank_map.h"

#include <QImage>

namespace pelorix::effects {

// Band sizes in pixels, fixed so that stripes stay recognisable at any picture size. The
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

// Moving and reshaping effects: each draws the whole frame.
struct Motion {
    const QImage& picture;
    QImage& target;
    bool entry;
    double progress;
    int variant; // direction or flavour, per family
};
using MotionFunction = void (*)(const Motion& m);

enum Direction { Up = 0, Down = 1, Left = 2, Right = 3 };

void DrawSlide(const Motion& m);          // variant: Direction
void DrawDiagonalSlide(const Motion& m);  // variant: 0 TL-BR, 1 TR-BL, 2 BL-TR, 3 BR-TL
void DrawDoubleSlide(const Motion& m);    // variant: 0 halves left/right, 1 top/bottom
void DrawPull(const Motion& m);           // variant: 0 vertical, 1 horizontal
void DrawInterlaceSlide(const Motion& m); // variant: 0 row bands, 1 column bands
void DrawPush(const Motion& m);           // variant: Direction
void DrawZoomOut(const Motion& m);
void DrawZoomIn(const Motion& m);
void DrawSquash(const Motion& m);        // variant: 0 vertical, 1 horizontal
void DrawCentreStretch(const Motion& m); // variant: 0 from the horizontal line, 1 vertical
void DrawStretchToCentre(const Motion& m);
void DrawRotate(const Motion& m); // variant: hinge 0 left, 1 right, 2 top, 3 bottom
void DrawRoll(const Motion& m);   // variant: 0 T-B, 1 B-T, 2 L-R, 3 R-L

} // namespace pelorix::effects
