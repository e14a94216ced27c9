#include "forms/fitting_font.h"

#include <QFontMetrics>
#include <QRect>

namespace pelorix {

namespace {
constexpr double SmallestPoints = 6.5;
constexpr double PointStep = 0.25;
} // namespace

QFont ShrinkToFit(QFont font, const std::function<bool(const QFont&)>& fits) {
    if (fits(font))
        return font;
    font.setStretch(QFont::SemiCondensed);
    while (!fits(font) && font.pointSizeF() > SmallestPoints)
        font.setPointSizeF(font.pointSizeF() - PointStep);
    return font;
}

QFont WrappedFittingFont(const QFont& font, const QString& text, QSize room,
                         Qt::Alignment alignment) {
    const QRect area(QPoint(0, 0), room);
    return ShrinkToFit(font, [&](const QFont& f) {
        const QRect needed =
            QFontMetrics(f).boundingRect(area, int(alignment) | Qt::TextWordWrap, text);
        return needed.width() <= room.width() && needed.height() <= room.height();
    });
}

} // namespace pelorix
