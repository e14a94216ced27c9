#pragma once
// Where a picture goes on the screen: as large as fits, keeping its shape, centred.
#include <QRect>
#include <QSize>

namespace pelorix {

// The size of `picture` scaled up or down to the largest that fits inside `area` with the same
// shape (at least one pixel each way). Empty when either size is empty.
QSize FitInside(QSize picture, QSize area);

// How much larger than its fitted size a photo that pans and zooms is shown at its closest.
inline constexpr double PanZoomScale = 1.1;

// `fitted` made `zoom` times as large (rounded up, so the zoomed picture is never short of a
// pixel); `fitted` itself for a zoom of 1 or less.
QSize ZoomedSize(QSize fitted, double zoom);

// That size, centred in an area whose top-left corner is (0, 0).
QRect PlaceInside(QSize picture, QSize area);

} // namespace pelorix
