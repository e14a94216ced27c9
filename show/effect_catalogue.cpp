/*
 * Checks an effect number's range before using it to index the name table.
 */
#include "show/effect_catalogue.h"

namespace pelorix {

QString EffectName(int effect) {
    if (effect < 0 || effect >= EffectCount)
        return {};
    return QString::fromLatin1(EffectNames[static_cast<std::size_t>(effect)]);
}

} // namespace pelorix
