#include "photos/photo_fit.h"

#include <algorithm>
#include <cmath>

namespace pelorix {

QSize FitInside(QSize picture, QSize area) {
    if (picture.isEmpty() || area.isEmpty())
        return {};
    const qint64 w = picture.width(), h = picture.height();
    const qint64 aw = area.width(), ah = area.height();
    // Wider than the area's shape: the width fills it; otherwise the height does.
    if (w * ah >= aw * h) {
        // Adding w / 2 rounds to the nearest pixel. A 10000 x 1 picture in 100 x 100 gives 5100 /
        // 10000 = 0, which the clamp raises to 1.
        const qint64 fittedH = (h * aw + w / 2) / w;
        return QSize(static_cast<int>(aw), static_cast<int>(std::clamp<qint64>(fittedH, 1, ah)));
    }
    const qint64 fittedW = (w * ah + h / 2) / h;
    return QSize(static_cast<int>(std::clamp<qint64>(fittedW, 1, aw)), static_cast<int>(ah));
}

QSize ZoomedSize(QSize fitted, double zoom) {
    if (zoom <= 1.0 || fitted.isEmpty())
        return fitted;
    return QSize(static_cast<int>(std::ceil(fitted.width() * zoom - 1e-9)),
                 static_cast<int>(std::ceil(fitted.height() * zoom - 1e-9)));
}

QRect PlaceInside(QSize picture, QSize area) {
    const QSize fitted = FitInside(picture, area);
    if (fitted.isEmpty())
        return {};
    // An odd leftover puts its extra pixel at the right or bottom.
    return QRect(QPoint((area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2),
                 fitted);
}

} // namespace pelorix
