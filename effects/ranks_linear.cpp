// Wipes, blinds, stripes, diagonals and squares: ranks that are straight lines or bands.
#include "effects/effect_families.h"

#include <algorithm>
#include <cmath>

namespace pelorix::effects {

namespace {

// 0 on the centre line, 1 at both ends.
float FromCentre(int i, int n) {
    return std::fabs(2.0f * Along(i, n) - 1.0f);
}

} // namespace

void RankWipe(RankGrid& g) {
    g.fill([&](int x, int) { return Along(x, g.width()); });
}

void RankWipeOut(RankGrid& g) {
    g.fill([&](int x, int) { return FromCentre(x, g.width()); });
}

void RankSplitWipe(RankGrid& g) {
    g.fill([&](int x, int y) {
        const float down = Along(y, g.height());
        return 2 * x < g.width() ? down : 1.0f - down;
    });
}

void RankHalvesWipeOut(RankGrid& g) {
    const int half = std::max(1, g.width() / 2);
    g.fill([&](int x, int) {
        const int inHalf = x < half ? x : x - half;
        const int length = x < half ? half : g.width() - half;
        return FromCentre(inHalf, length);
    });
}

void RankBoxOut(RankGrid& g) {
    g.fillMirrored([&](int x, int y) {
        return std::max(FromCentre(x, g.width()), FromCentre(y, g.height()));
    });
}

void RankDiagonal(RankGrid& g) {
    g.fill([&](int x, int y) { return Along(x, g.width()) + Along(y, g.height()); });
}

void RankDoubleDiagonal(RankGrid& g) {
    g.fill([&](int x, int y) {
        const float d = 0.5f * (Along(x, g.width()) + Along(y, g.height()));
        return std::min(d, 1.0f - d);
    });
}

void RankDiagonalOut(RankGrid& g) {
    g.fill(
        [&](int x, int y) { return std::fabs(Along(x, g.width()) + Along(y, g.height()) - 1.0f); });
}

void RankDiamond(RankGrid& g) {
    g.fillMirrored(
        [&](int x, int y) { return FromCentre(x, g.width()) + FromCentre(y, g.height()); });
}

void RankCornersOut(RankGrid& g) {
    g.fillMirrored([&](int x, int y) {
        return std::max(1.0f - FromCentre(x, g.width()), 1.0f - FromCentre(y, g.height()));
    });
}

void RankChevron(RankGrid& g) {
    g.fill([&](int x, int y) { return Along(y, g.height()) + 0.5f * FromCentre(x, g.width()); });
}

void RankInterlace(RankGrid& g) {
    const Bands stripes(StripeBand, g.scale());
    g.fill([&](int x, int y) {
        const float across = Along(x, g.width());
        return stripes.of(y) % 2 == 0 ? across : 1.0f - across;
    });
}

void RankStripePasses(RankGrid& g) {
    const Bands stripes(StripeBand, g.scale());
    g.fill(
        [&](int, int y) { return static_cast<float>(stripes.of(y) % 2) + Along(y, g.height()); });
}

void RankStripesThereBack(RankGrid& g) {
    const Bands stripes(StripeBand, g.scale());
    g.fill([&](int, int y) {
        const float down = Along(y, g.height());
        return stripes.of(y) % 2 == 0 ? down : 2.0f - down;
    });
}

void RankStripesAcross(RankGrid& g) {
    const Bands stripes(StripeBand, g.scale());
    g.fill([&](int x, int y) {
        const float across = Along(x, g.width());
        return stripes.of(y) % 2 == 0 ? across : 2.0f - across;
    });
}

void RankBlind(RankGrid& g) {
    const Bands blinds(BlindBand, g.scale());
    g.fill([&](int, int y) { return blinds.within(y); });
}

void RankDoubleBlind(RankGrid& g) {
    const Bands blinds(BlindBand, g.scale());
    g.fill([&](int, int y) { return std::fabs(2.0f * blinds.within(y) - 1.0f); });
}

void RankGrowingBlind(RankGrid& g) {
    const Bands blinds(BlindBand, g.scale());
    const int bands = blinds.count(g.height());
    g.fill([&](int, int y) {
        return static_cast<float>(blinds.of(y)) / static_cast<float>(bands) + blinds.within(y);
    });
}

void RankCheckerboard(RankGrid& g) {
    const Bands squares(CheckerSquare, g.scale());
    g.fill([&](int x, int y) {
        const int colour = (squares.of(x) + squares.of(y)) % 2;
        return static_cast<float>(colour) + squares.within(x);
    });
}

} // namespace pelorix::effects
