#include "show/photo_frame.h"

#include "photos/photo_fit.h"

#include <cstdint>

namespace pelorix {

namespace {

// A premultiplied pixel over black is its own colour, opaque: photos with an alpha channel look
// as they would over the black window, and every frame made from them is opaque.
QImage OverBlack(const QImage& decoded) {
    QImage opaque = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (opaque.isNull())
        return {};
    for (int y = 0; y < opaque.height(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(opaque.scanLine(y));
        for (int x = 0; x < opaque.width(); ++x)
            line[x] |= 0xFF000000u;
    }
    return opaque.reinterpretAsFormat(QImage::Format_RGB32) ? opaque : QImage();
}

} // namespace

PhotoOnScreen PlacePhoto(const QImage& decoded, QSize window, std::optional<PanChoice> pan) {
    PhotoOnScreen shown;
    shown.photo = OverBlack(decoded);
    shown.place = PlaceInside(shown.photo.size(), window);
    if (shown.photo.isNull() || shown.place.isEmpty())
        return {};
    const QRectF whole(QPointF(0, 0), QSizeF(shown.photo.size()));
    shown.pan =
        pan ? ChoosePanZoom(shown.photo.size(), shown.place.size(), pan->direction, pan->zoomIn)
            : PanZoom{whole, whole};
    shown.first = QImage(window, QImage::Format_RGB32);
    shown.first.fill(0xFF000000u);
    DrawPanZoom(shown.photo, shown.pan.at(0), shown.first, shown.place);
    return shown;
}

} // namespace pelorix
