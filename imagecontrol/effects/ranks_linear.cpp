// Wipes, blinds, stripes, diagonals and squares: ranks that are straight lines or bands.
#include "imagecontrol/effects/effect_families.h"

#include <algorithm>
#include <cmath>

namespace pelorix::effects {

namespace {

// 0 on the centre line, 1 at both ends.
float FromCentre(int i, int n) {
    return std::fabs(2.0f * Along(i, n) - 1.0f);
}
int BandOf(int i, int band) {
    return i / band;
}
float InBand(int i, int band) {
    return (static_cast<float>(i % band) + 0.5f) / static_cast<float>(band);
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
        // The left half runs down while the right runs up. Doubling x gives an odd width's middle
        // column to the left.
        return 2 * x < g.width() ? down : 1.0f - down;
    });
}

void RankHalvesWipeOut(RankGrid& g) {
    // At least 1, so that a one-pixel width still has a length to divide by. The right half takes
    // the odd column.
    const int half = std::max(1, g.width() / 2);
    g.fill([&](int x, int) {
        const int inHalf = x < half ? x : x - half;
        const int length = x < half ? half : g.width() - half;
        return FromCentre(inHalf, length);
    });
}

void RankBoxOut(RankGrid& g) {
    g.fill([&](int x, int y) {
        return std::max(FromCentre(x, g.width()), FromCentre(y, g.height()));
    });
}

void RankDiagonal(RankGrid& g) {
    // The sum nears 2, which needs no scaling here because fill() divides by the largest rank.
    g.fill([&](int x, int y) { return Along(x, g.width()) + Along(y, g.height()); });
}

void RankDoubleDiagonal(RankGrid& g) {
    g.fill([&](int x, int y) {
        const float d = 0.5f * (Along(x, g.width()) + Along(y, g.height()));
        // Two opposite corners start together and meet on the diagonal between the other two.
        return std::min(d, 1.0f - d);
    });
}

void RankDiagonalOut(RankGrid& g) {
    g.fill(
        [&](int x, int y) { return std::fabs(Along(x, g.width()) + Along(y, g.height()) - 1.0f); });
}

void RankDiamond(RankGrid& g) {
    g.fill([&](int x, int y) { return FromCentre(x, g.width()) + FromCentre(y, g.height()); });
}

void RankCornersOut(RankGrid& g) {
    g.fill([&](int x, int y) {
        return std::max(1.0f - FromCentre(x, g.width()), 1.0f - FromCentre(y, g.height()));
    });
}

void RankChevron(RankGrid& g) {
    // The half weight makes the sides trail the middle by up to half the height.
    g.fill([&](int x, int y) { return Along(y, g.height()) + 0.5f * FromCentre(x, g.width()); });
}

void RankInterlace(RankGrid& g) {
    g.fill([&](int x, int y) {
        const float across = Along(x, g.width());
        return BandOf(y, StripeBand) % 2 == 0 ? across : 1.0f - across;
    });
}

void RankStripePasses(RankGrid& g) {
    g.fill([&](int, int y) {
        return static_cast<float>(BandOf(y, StripeBand) % 2) + Along(y, g.height());
    });
}

void RankStripesThereBack(RankGrid& g) {
    g.fill([&](int, int y) {
        const float down = Along(y, g.height());
        return BandOf(y, StripeBand) % 2 == 0 ? down : 2.0f - down;
    });
}

void RankStripesAcross(RankGrid& g) {
    g.fill([&](int x, int y) {
        const float across = Along(x, g.width());
        return BandOf(y, StripeBand) % 2 == 0 ? across : 2.0f - across;
    });
}

void RankBlind(RankGrid& g) {
    g.fill([&](int, int y) { return InBand(y, BlindBand); });
}

void RankDoubleBlind(RankGrid& g) {
    g.fill([&](int, int y) { return std::fabs(2.0f * InBand(y, BlindBand) - 1.0f); });
}

void RankGrowingBlind(RankGrid& g) {
    const int bands = std::max(1, (g.height() + BlindBand - 1) / BlindBand);
    g.fill([&](int, int y) {
        return static_cast<float>(BandOf(y, BlindBand)) / static_cast<float>(bands) +
               InBand(y, BlindBand);
    });
}

void RankCheckerboard(RankGrid& g) {
    g.fill([&](int x, int y) {
        const int colour = (BandOf(x, CheckerSquare) + BandOf(y, CheckerSquare)) % 2;
        return static_cast<float>(colour) + InBand(x, CheckerSquare);
    });
}

} // namespace pelorix::effects
