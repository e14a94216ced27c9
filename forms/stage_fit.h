#pragma once
// A design laid out in pixels of its own (the saver window's 640 x 480 stage) shown on a screen
// of any size: where the stage lands, and how design pixels map to the window's pixels.
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>

namespace pelorix {

// The largest rectangle of `design`'s shape inside `monitor`, centred on it (whole pixels; an
// empty design or monitor gives an empty rectangle at the monitor's top-left corner).
QRect FitStage(QSize design, QRect monitor);

// Design pixels to window pixels: window = origin + design * scale, per axis. Rectangles map
// by their edges, so controls that touch in the design touch on the screen.
struct StageMap {
    QPointF origin{0, 0};
    double scaleX = 1.0;
    double scaleY = 1.0;

    // The map under which the design rectangle `designStage` lands exactly on `windowStage`.
    static StageMap Between(QRect designStage, QRect windowStage);

    QRect toWindow(QRect design) const;
    QPointF toDesign(QPointF window) const;
    bool isIdentity() const { return origin.isNull() && scaleX == 1.0 && scaleY == 1.0; }
    bool operator==(const StageMap&) const = default;
};

} // namespace pelorix
