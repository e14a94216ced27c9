#pragma once
// The 114 transition effects by number, as the setup dialog lists them and the daemon's option
// file names them. The names live in the effect table, beside each effect's drawing.
#include "effects/effect.h"

#include <QString>

namespace pelorix {

// The name of an effect number, or an empty text outside 0..113.
QString EffectName(int effect);

} // namespace pelorix
