#pragma once
// The runtime's Screen object: size in pixels and twips, twips per pixel.
// Geometry is 32-bit here: screens wider than 2184 pixels overflow 16-bit twips.
#include <QSize>
#include <optional>

namespace pelorix {

struct ScreenGeometry {
    QSize pixels;          // the primary screen's logical size
    int twipsPerPixelX = 15;
    int twipsPerPixelY = 15;
};

// The primary screen as the runtime reports it (or the test override).
ScreenGeometry Screen();
int TwipsPerPixelX();
int TwipsPerPixelY();
int ScreenWidthTwips();
int ScreenHeightTwips();

// Tests (and the embedded mode) may fix the geometry; std::nullopt restores the real screen.
void SetScreenOverride(std::optional<ScreenGeometry> geometry);

// 1440 / logical dpi, rounded; 96 dpi gives 15, 120 dpi gives 12.
int TwipsPerPixelForDpi(double logicalDpi);

} // namespace pelorix
