// Random orders: blocks, lines, bars, drips and sparkles, all drawn from the effect's seed with
// the project's own generator, so a seed always gives the same frames.
#include "imagecontrol/effects/effect_families.h"
#include "imagecontrol/effects/effect_random.h"

#include <algorithm>
#include <vector>

namespace pelorix::effects {

namespace {

constexpr int RandomBlock = 16;
constexpr int SweepBlock = 40;
constexpr int BarWidth = 12;
constexpr int DripWidth = 2;

int Cells(int length, int cell) {
    return std::max(1, (length + cell - 1) / cell);
}

std::vector<float> Uniforms(EffectRandom& random, int n) {
    std::vector<float> values(static_cast<std::size_t>(n));
    for (float& v : values)
        v = random.unit();
    return values;
}

} // namespace

void RankRandomBlocks(RankGrid& g) {
    EffectRandom random(g.seed());
    const int columns = Cells(g.width(), RandomBlock);
    const int rows = Cells(g.height(), RandomBlock);
    const auto order = random.permutation(static_cast<std::uint32_t>(columns * rows));
    g.fill([&](int x, int y) {
        const int cell = (y / RandomBlock) * columns + x / RandomBlock;
        return static_cast<float>(order[static_cast<std::size_t>(cell)]);
    });
}

void RankRandomLines(RankGrid& g) {
    EffectRandom random(g.seed());
    const auto order = random.permutation(static_cast<std::uint32_t>(g.height()));
    g.fill([&](int, int y) { return static_cast<float>(order[static_cast<std::size_t>(y)]); });
}

void RankRandomBars(RankGrid& g) {
    EffectRandom random(g.seed());
    const auto delay = Uniforms(random, Cells(g.width(), BarWidth));
    g.fill([&](int x, int y) {
        return 0.6f * delay[static_cast<std::size_t>(x / BarWidth)] + Along(y, g.height());
    });
}

void RankDrip(RankGrid& g) {
    EffectRandom random(g.seed());
    const int columns = Cells(g.width(), DripWidth);
    const auto delay = Uniforms(random, columns);
    const auto speed = Uniforms(random, columns);
    g.fill([&](int x, int y) {
        const auto c = static_cast<std::size_t>(x / DripWidth);
        // Speeds from 1 to 3: the fast drips reach the bottom while slow ones are half way.
        return 0.5f * delay[c] + Along(y, g.height()) / (1.0f + 2.0f * speed[c]);
    });
}

void RankSparkle(RankGrid& g) {
    EffectRandom random(g.seed());
    g.fill([&](int, int y) { return 0.5f * Along(y, g.height()) + 0.5f * random.unit(); });
}

void RankBlocksSweep(RankGrid& g) {
    EffectRandom random(g.seed());
    const int columns = Cells(g.width(), SweepBlock);
    const int rows = Cells(g.height(), SweepBlock);
    const auto jitter = Uniforms(random, columns * rows);
    g.fill([&](int x, int y) {
        const int row = y / SweepBlock;
        const int cell = row * columns + x / SweepBlock;
        return static_cast<float>(row) + 2.0f * jitter[static_cast<std::size_t>(cell)];
    });
}

} // namespace pelorix::effects
