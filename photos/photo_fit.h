#pragma once
// Where a picture goes on the screen: as large as fits, keeping its shape, centred.
#include <QRect>
#include <QSize>

namespace pelorix {

// The size of `picture` scaled up or down to the largest that fits inside `area` with the same
// shape (at least one pixel each way). Empty when either size is empty.
QSize FitInside(QSize picture, QSize area);

// That size, centred in an area whose top-left corner is (0, 0).
QRect PlaceInside(QSize picture, QSize area);

} // namespace pelorix
