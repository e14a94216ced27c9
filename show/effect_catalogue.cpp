#include "show/effect_catalogue.h"

namespace pelorix {

// List position is the effect number; the duplicates (0 and 51, 86 and 88) are deliberate and
// keep their own numbers.
const std::array<const char*, EffectCount> EffectNames = {
    "No Effect",           // 0
    "Left To Right",       // 1
    "Right To Left",       // 2
    "Top To Bottom",       // 3
    "Bottom To Top",       // 4
    "Horz Wipe In",        // 5
    "Horz Wipe Out",       // 6
    "Vert Wipe In",        // 7
    "Vert Wipe Out",       // 8
    "Slide Up",            // 9
    "Slide Down",          // 10
    "Push Up",             // 11
    "Push Down",           // 12
    "Diag TL-BR",          // 13
    "Diag BL-TR",          // 14
    "Diag TR-BL",          // 15
    "Diag BR-TL",          // 16
    "Dbl Diag TL-BR",      // 17
    "Dbl Diag TR-BL",      // 18
    "Diag Out TL-BR",      // 19
    "Diag Out TR-BL",      // 20
    "Diag Quad",           // 21
    "Explode",             // 22
    "Implode",             // 23
    "Zoom Out",            // 24
    "Zoom In",             // 25
    "Corners Out",         // 26
    "Horz Interlace",      // 27
    "Vert Interlace",      // 28
    "Horz Dbl Pass 2",     // 29
    "Vert Dbl Pass 2",     // 30
    "Horz Dbl Pass",       // 31
    "Vert Dbl Pass",       // 32
    "Random Lines",        // 33
    "Horz Blind",          // 34
    "Vert Blind",          // 35
    "Double Blind",        // 36
    "Swirl In",            // 37
    "Swirl Out",           // 38
    "Random Block",        // 39
    "Checkerboard",        // 40
    "Vert Dbl Wipe",       // 41
    "Horz Dbl Wipe",       // 42
    "Kaliedescope",        // 43
    "Dble Wipe Out",       // 44
    "Dble Wipe In",        // 45
    "Vert Squash",         // 46
    "Vert Pull",           // 47
    "Horiz Squash",        // 48
    "Horiz Pull",          // 49
    "Drip",                // 50
    "No Effect",           // 51
    "Slide Left",          // 52
    "Slide Right",         // 53
    "Push Left",           // 54
    "Push Right",          // 55
    "Dbl Diag Up",         // 56
    "Dbl Diag Down",       // 57
    "Dbl Diag Left",       // 58
    "Dbl Diag Right",      // 59
    "Rand Bars Up",        // 60
    "Rand Bars Down",      // 61
    "Rand Bars Left",      // 62
    "Rand Bars Right",     // 63
    "Sparkle Up",          // 64
    "Sparkle Down",        // 65
    "Sparkle Left",        // 66
    "Sparkle Right",       // 67
    "Clockwise",           // 68
    "Counterclockwise",    // 69
    "Semicircle-RL",       // 70
    "Semicircle-LR",       // 71
    "Semicircle In",       // 72
    "Semicircle Out",      // 73
    "Dbl Clockwise",       // 74
    "Circular Quad",       // 75
    "Diag Slide TL-BR",    // 76
    "Diag Slide TR-BL",    // 77
    "Diag Slide BL-TR",    // 78
    "Diag Slide BR-TL",    // 79
    "Horz Double Slide",   // 80
    "Vert Double Slide",   // 81
    "Rotate From Left",    // 82
    "Rotate From Right",   // 83
    "Rotate From Top",     // 84
    "Rotate From Bottom",  // 85
    "Horiz Ctr Stretch",   // 86
    "Vert Ctr Stretch",    // 87
    "Horiz Ctr Stretch",   // 88
    "Vert Stretch To Ctr", // 89
    "Blocks T-B",          // 90
    "Blocks B-T",          // 91
    "Blocks L-R",          // 92
    "Blocks R-L",          // 93
    "Growing Blind T-B",   // 94
    "Growing Blind B-T",   // 95
    "Growing Blind L-R",   // 96
    "Growing Blind R-L",   // 97
    "Roll Top To Bottom",  // 98
    "Roll Bottom To Top",  // 99
    "Roll Left To Right",  // 100
    "Roll Right to Left",  // 101
    "Dbl Pass R-L",        // 102
    "Dbl Pass L-R",        // 103
    "Dbl Pass T-B",        // 104
    "Dbl Pass B-T",        // 105
    "Dbl Horz Wipe In",    // 106
    "Dbl Horz Wipe Out",   // 107
    "Dbl Vert Wipe In",    // 108
    "Dbl Vert Wipe Out",   // 109
    "Dbl Pass Implode",    // 110
    "Dbl Pass Explode",    // 111
    "Horz Intrlace Slide", // 112
    "Vert Intrlace Slide", // 113
};

QString EffectName(int effect) {
    if (effect < 0 || effect >= EffectCount)
        return {};
    return QString::fromLatin1(EffectNames[static_cast<std::size_t>(effect)]);
}

} // namespace pelorix
