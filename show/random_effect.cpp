/*
 * Draws once from a list of the allowed effects, which keeps them equally likely without repeated
 * draws.
 */
#include "show/random_effect.h"

#include "show/effect_catalogue.h"

#include <vector>

namespace pelorix {

namespace {

constexpr int NoEffect = 0;
constexpr int SecondNoEffect = 51;

} // namespace

int NextRandomEffect(int previous, QRandomGenerator& random) {
    std::vector<int> choices;
    choices.reserve(EffectCount);
    for (int effect = 0; effect < EffectCount; ++effect)
        if (effect != NoEffect && effect != SecondNoEffect && effect != previous)
            choices.push_back(effect);
    // The bound is exclusive, so the index stays inside the list as long as it is not empty. A
    // previous value of 0 or 51 removes nothing further.
    return choices[random.bounded(static_cast<quint32>(choices.size()))];
}

} // namespace pelorix
