#pragma once
// The 114 transition effects by number: the number is the list position in the setup dialog,
// the stored setting and the code the image control receives.
#include <QString>
#include <array>

namespace pelorix {

inline constexpr int EffectCount = 114;
extern const std::array<const char*, EffectCount> EffectNames;

// The name of an effect number, or an empty text outside 0..113.
QString EffectName(int effect);

} // namespace pelorix
