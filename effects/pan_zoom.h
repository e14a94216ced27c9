#pragma once
// A photo at rest moving slowly: the part of the decoded photo on the screen (its crop) drifts
// one way and grows or shrinks by at most a tenth over the display time, drawn into the photo's
// place on the screen at every frame. The photo is decoded larger than its place, so the crop
// is never enlarged and the picture stays sharp; the crop never leaves the photo, so a photo
// that fills the screen never shows black.
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>

namespace pelorix {

// The largest zoom of a pan: the crop at its smallest is this much smaller than at its largest.
inline constexpr double PanZoomMost = 1.1;
// The directions a pan drifts in: eight, a compass rose's.
inline constexpr int PanDirections = 8;

struct PanZoom {
    QRectF from, to; // the crop at the start and at the end, in the photo's pixels
    // The crop at `t` (0 start, 1 end), eased in and out so the motion starts and stops gently.
    QRectF at(double t) const;
};

// A pan over a photo of `photo` pixels shown in a place of `place` pixels: the whole photo (the
// largest crop of the place's shape, centred) and a crop `PanZoomMost` smaller pushed as far as
// it goes towards `direction` (0 up, then clockwise in eighths of a turn); zooming in goes from
// the first to the second, zooming out back. Without room (a photo no larger than its place,
// or an empty one) both ends are the whole photo.
PanZoom ChoosePanZoom(QSize photo, QSize place, int direction, bool zoomIn);

// The size to decode a photo at for a pan in `area`: large enough that the smallest crop still
// has a photo pixel for each pixel of the screen.
QSize PanDecodeArea(QSize area);

// Within `place` of `target` (both premultiplied or opaque 32-bit pixels): `crop` of `photo`
// scaled to fill it, filtered bilinearly. Only the part inside `clip` (a null rectangle: all of
// it) is written, and nothing outside `place`.
void DrawPanZoom(const QImage& photo, const QRectF& crop, QImage& target, QRect place,
                 QRect clip = {});

} // namespace pelorix
