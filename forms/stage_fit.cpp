#include "stage_fit.h"

#include <algorithm>
#include <cmath>

namespace pelorix {

namespace {

int Round(double v) {
    return static_cast<int>(std::lround(v));
}

} // namespace

QRect FitStage(QSize design, QRect monitor) {
    if (design.isEmpty() || monitor.isEmpty())
        return QRect(monitor.topLeft(), QSize(0, 0));
    const double scale = std::min(static_cast<double>(monitor.width()) / design.width(),
                                  static_cast<double>(monitor.height()) / design.height());
    // The side that decides the scale fills the monitor exactly; the other is rounded.
    const QSize size(std::min(monitor.width(), Round(design.width() * scale)),
                     std::min(monitor.height(), Round(design.height() * scale)));
    const QPoint at(monitor.left() + (monitor.width() - size.width()) / 2,
                    monitor.top() + (monitor.height() - size.height()) / 2);
    return QRect(at, size);
}

StageMap StageMap::Between(QRect designStage, QRect windowStage) {
    StageMap map;
    if (designStage.isEmpty() || windowStage.isEmpty())
        return map;
    map.scaleX = static_cast<double>(windowStage.width()) / designStage.width();
    map.scaleY = static_cast<double>(windowStage.height()) / designStage.height();
    map.origin = QPointF(windowStage.left() - designStage.left() * map.scaleX,
                         windowStage.top() - designStage.top() * map.scaleY);
    return map;
}

QRect StageMap::toWindow(QRect design) const {
    const int left = Round(origin.x() + design.left() * scaleX);
    const int top = Round(origin.y() + design.top() * scaleY);
    const int right = Round(origin.x() + (design.left() + design.width()) * scaleX);
    const int bottom = Round(origin.y() + (design.top() + design.height()) * scaleY);
    return QRect(QPoint(left, top), QSize(right - left, bottom - top));
}

QPointF StageMap::toDesign(QPointF window) const {
    return QPointF((window.x() - origin.x()) / scaleX, (window.y() - origin.y()) / scaleY);
}

} // namespace pelorix
