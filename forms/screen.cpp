#include "screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace pelorix {

namespace {
std::optional<ScreenGeometry>& override_() {
    static std::optional<ScreenGeometry> value;
    return value;
}
} // namespace

int TwipsPerPixelForDpi(double logicalDpi) {
    if (logicalDpi <= 0)
        return 15;
    return static_cast<int>(std::lround(1440.0 / logicalDpi));
}

ScreenGeometry Screen() {
    if (override_())
        return *override_();
    ScreenGeometry g;
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        g.pixels = s->geometry().size();
        g.twipsPerPixelX = TwipsPerPixelForDpi(s->logicalDotsPerInchX());
        g.twipsPerPixelY = TwipsPerPixelForDpi(s->logicalDotsPerInchY());
    } else {
        g.pixels = QSize(640, 480);
    }
    return g;
}

int TwipsPerPixelX() { return Screen().twipsPerPixelX; }
int TwipsPerPixelY() { return Screen().twipsPerPixelY; }
int ScreenWidthTwips() {
    const ScreenGeometry g = Screen();
    return g.pixels.width() * g.twipsPerPixelX;
}
int ScreenHeightTwips() {
    const ScreenGeometry g = Screen();
    return g.pixels.height() * g.twipsPerPixelY;
}

void SetScreenOverride(std::optional<ScreenGeometry> geometry) { override_() = geometry; }

} // namespace pelorix
