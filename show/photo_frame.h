#pragma once
// A photo as the show puts it on the screen: fitted inside the window, centred on black, and
// the slow pan and zoom it makes while it rests.
#include "effects/pan_zoom.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <optional>

namespace pelorix {

struct PhotoOnScreen {
    QImage photo; // the decoded photo, laid over black (opaque)
    QRect place;  // where it goes in the window
    PanZoom pan;  // its crops while it rests (both ends the same: it stays still)
    QImage first; // the window's picture of its first moment: the photo in its place, black round
};

// Which way a photo at rest drifts, and whether it zooms in or out.
struct PanChoice {
    int direction = 0; // 0 up, then clockwise in eighths of a turn
    bool zoomIn = true;
};

// `decoded` (fitted inside `window`, or inside PanDecodeArea(window) for a pan) placed in
// `window`. Without a pan the whole photo shows still.
PhotoOnScreen PlacePhoto(const QImage& decoded, QSize window, std::optional<PanChoice> pan);

} // namespace pelorix
