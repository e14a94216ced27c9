// Random orders: blocks, lines, bars, drips and sparkles, all drawn from the effect's seed with
// the project's own generator, so a seed always gives the same frames.
#include "effects/effect_families.h"
#include "effects/effect_random.h"

#include <algorithm>
#include <vector>

namespace pelorix::effects {

namespace {

constexpr int RandomBlock = 16;
constexpr int SweepBlock = 40;
constexpr int BarWidth = 12;
constexpr int DripWidth = 2;

std::vector<float> Uniforms(EffectRandom& random, int n) {
    std::vector<float> values(static_cast<std::size_t>(n));
    for (float& v : values)
        v = random.unit();
    return values;
}

} // namespace

void RankRandomBlocks(RankGrid& g) {
    EffectRandom random(g.seed());
    const Bands blocks(RandomBlock, g.scale());
    const int columns = blocks.count(g.width());
    const int rows = blocks.count(g.height());
    const auto order = random.permutation(static_cast<std::uint32_t>(columns * rows));
    g.fill([&](int x, int y) {
        const int cell = blocks.of(y) * columns + blocks.of(x);
        return static_cast<float>(order[static_cast<std::size_t>(cell)]);
    });
}

void RankRandomLines(RankGrid& g) {
    EffectRandom random(g.seed());
    // A line is a row of the design, however many rows of the picture it spans.
    const Bands lines(1, g.scale());
    const auto order = random.permutation(static_cast<std::uint32_t>(lines.count(g.height())));
    g.fill([&](int, int y) {
        return static_cast<float>(order[static_cast<std::size_t>(lines.of(y))]);
    });
}

void RankRandomBars(RankGrid& g) {
    EffectRandom random(g.seed());
    const Bands bars(BarWidth, g.scale());
    const auto delay = Uniforms(random, bars.count(g.width()));
    g.fill([&](int x, int y) {
        return 0.6f * delay[static_cast<std::size_t>(bars.of(x))] + Along(y, g.height());
    });
}

void RankDrip(RankGrid& g) {
    EffectRandom random(g.seed());
    const Bands drips(DripWidth, g.scale());
    const int columns = drips.count(g.width());
    const auto delay = Uniforms(random, columns);
    const auto speed = Uniforms(random, columns);
    g.fill([&](int x, int y) {
        const auto c = static_cast<std::size_t>(drips.of(x));
        // Speeds from 1 to 3: the fast drips reach the bottom while slow ones are half way.
        return 0.5f * delay[c] + Along(y, g.height()) / (1.0f + 2.0f * speed[c]);
    });
}

void RankSparkle(RankGrid& g) {
    EffectRandom random(g.seed());
    // One spark per design pixel, drawn in the order of the design's rows.
    const Bands sparks(1, g.scale());
    const int columns = sparks.count(g.width());
    const auto chance = Uniforms(random, columns * sparks.count(g.height()));
    g.fill([&](int x, int y) {
        const auto cell = static_cast<std::size_t>(sparks.of(y) * columns + sparks.of(x));
        return 0.5f * Along(y, g.height()) + 0.5f * chance[cell];
    });
}

void RankBlocksSweep(RankGrid& g) {
    EffectRandom random(g.seed());
    const Bands blocks(SweepBlock, g.scale());
    const int columns = blocks.count(g.width());
    const int rows = blocks.count(g.height());
    const auto jitter = Uniforms(random, columns * rows);
    g.fill([&](int x, int y) {
        const int row = blocks.of(y);
        const int cell = row * columns + blocks.of(x);
        return static_cast<float>(row) + 2.0f * jitter[static_cast<std::size_t>(cell)];
    });
}

} // namespace pelorix::effects
