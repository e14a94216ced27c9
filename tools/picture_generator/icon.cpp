/*
 * Draws one icon design twice, as pixels at any scale and as SVG text. The tile, ranges, glints,
 * letter outline and main colours are shared constants and helpers on the 256 grid, so a change
 * there reaches both forms. The glow, the sun's and the letter's gradients, the rim and the
 * opacities are written out in each function and must be changed in both. Both paint from back to
 * front: sky, glow, sun, far range, near range, water, glints, rim, letter.
 */
#include "lettering.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QRadialGradient>
#include <QTextStream>

#include <cmath>
#include <vector>

namespace {

// The icon's design on a 256 x 256 grid: a dusk tile with a sun behind two ranges, still water,
// and the initial standing in the sky. Shapes are kept plain so the icon still reads at 16 px.
const QRectF Tile(8, 8, 240, 240);
// Also worked into the two path strings below, where 52 is 8 + 44 and 204 is 248 - 44. Changing
// the tile or its radius means editing those strings too.
constexpr double TileRadius = 44;
// Where sky meets water; the path strings repeat it as 176.
constexpr double Horizon = 176;
const QPointF SunCentre(170, 158);
// The sun reaches down to y = 186, ten units below the horizon, and relies on the water being
// painted over it.
constexpr double SunRadius = 28;

// A gradient stop in neutral form, turned into a Qt gradient by Vertical and into markup by
// SvgStops.
struct Stop {
    double at;
    QColor colour;
};
// The tile above and below the horizon, as SVG path data (rounded corners of radius 44).
const char* const SkyPathData = "M8 176 V52 A44 44 0 0 1 52 8 H204 A44 44 0 0 1 248 52 V176 Z";
const char* const WaterPathData = "M8 176 H248 V204 A44 44 0 0 1 204 248 H52 A44 44 0 0 1 8 204 Z";
const std::vector<Stop> SkyStops = {{0.0, QColor(0x1c, 0x1f, 0x50)},
                                    {0.50, QColor(0x5e, 0x40, 0x86)},
                                    {0.78, QColor(0xdc, 0x7c, 0x70)},
                                    {1.0, QColor(0xf8, 0xc4, 0x80)}};
const std::vector<Stop> WaterStops = {{0.0, QColor(0x8a, 0x5a, 0x86)},
                                      {1.0, QColor(0x18, 0x19, 0x3c)}};

// The last two points run back along the horizon to close the shape, so the water joins it without
// a gap. The sides lie on the tile's edges at 8 and 248.
QPolygonF FarRange() {
    return QPolygonF({{8, 168},
                      {34, 142},
                      {54, 152},
                      {92, 106},
                      {124, 146},
                      {146, 132},
                      {176, 160},
                      {206, 120},
                      {248, 160},
                      {248, Horizon},
                      {8, Horizon}});
}

// Comes down to the horizon at x = 112, leaving the side with the sun open.
QPolygonF NearRange() {
    return QPolygonF({{8, 174}, {30, 158}, {52, 168}, {80, 146}, {112, Horizon}, {8, Horizon}});
}

const QColor FarColour(0x5c, 0x45, 0x7e);
const QColor NearColour(0x2a, 0x20, 0x4a);
// Streaks of sunlight on the water: x, y, width.
const double Glints[][3] = {{150, 186, 40}, {158, 198, 26}, {146, 210, 34}, {160, 222, 18}};

QPainterPath TilePath() {
    QPainterPath path;
    path.addRoundedRect(Tile, TileRadius, TileRadius);
    return path;
}

// An outline rather than drawn text, so the SVG carries the letter's shape and needs no font where
// it is shown.
QPainterPath Initial() {
    return CentredText(QStringLiteral("P"), SansFont(124, QFont::Bold), {102.0, 92.0});
}

// The ends are positions on the icon's grid, not fractions of the filled shape: from 8 to 176, a
// stop at 0.5 lies at y = 92.
QLinearGradient Vertical(double y0, double y1, const std::vector<Stop>& stops) {
    QLinearGradient g(0, y0, 0, y1);
    for (const Stop& s : stops)
        g.setColorAt(s.at, s.colour);
    return g;
}

// name() gives #rrggbb without alpha, so this suits opaque stops only; the translucent glow is
// written by hand in IconSvg.
QString SvgStops(const std::vector<Stop>& stops) {
    QString out;
    for (const Stop& s : stops)
        out += QStringLiteral("<stop offset=\"%1\" stop-color=\"%2\"/>")
                   .arg(s.at)
                   .arg(s.colour.name());
    return out;
}

QString SvgPoints(const QPolygonF& polygon) {
    QStringList points;
    for (const QPointF& p : polygon)
        points << QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
    return points.join(QLatin1Char(' '));
}

// Qt stores a cubic curve as one CurveToElement, the first control point, followed by two data
// elements, the second control point and the end. Written in turn they make one SVG "C" command
// with its three points. Only the last outline gets a closing Z, which is enough for filling, as a
// fill closes open outlines by itself.
QString SvgPathData(const QPainterPath& path) {
    QString d;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            d += QStringLiteral("M%1 %2").arg(e.x, 0, 'f', 2).arg(e.y, 0, 'f', 2);
            break;
        case QPainterPath::LineToElement:
            d += QStringLiteral("L%1 %2").arg(e.x, 0, 'f', 2).arg(e.y, 0, 'f', 2);
            break;
        case QPainterPath::CurveToElement:
            d += QStringLiteral("C%1 %2").arg(e.x, 0, 'f', 2).arg(e.y, 0, 'f', 2);
            break;
        case QPainterPath::CurveToDataElement:
            d += QStringLiteral(" %1 %2").arg(e.x, 0, 'f', 2).arg(e.y, 0, 'f', 2);
            break;
        }
    }
    return d + QStringLiteral("Z");
}

} // namespace

QImage PaintIcon(double scale) {
    // A scale of 0.0625 gives 16 pixels a side, and 1 gives 256.
    const int side = int(std::lround(256 * scale));
    QImage icon(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the corners outside the rounded tile are not
    // painted later, so they must be cleared here.
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    // Set before the clip, which is taken in the coordinates in force at that moment; from here on
    // everything is on the 256 grid.
    p.scale(scale, scale);
    p.setClipPath(TilePath());
    p.fillRect(QRectF(0, 0, 256, Horizon), Vertical(8, Horizon, SkyStops));
    QRadialGradient glow(SunCentre, 90);
    glow.setColorAt(0.0, QColor(255, 214, 150, 170));
    glow.setColorAt(1.0, QColor(255, 214, 150, 0));
    // The rectangle ends at the horizon, so the glow lights the sky and not the water.
    p.fillRect(QRectF(0, 0, 256, Horizon), glow);
    QRadialGradient sun(SunCentre, SunRadius);
    sun.setColorAt(0.0, QColor(0xff, 0xf8, 0xe6));
    sun.setColorAt(1.0, QColor(0xff, 0xd6, 0x90));
    // Stays in force for the ranges and glints as well, so none of them gets an outline.
    p.setPen(Qt::NoPen);
    p.setBrush(sun);
    p.drawEllipse(SunCentre, SunRadius, SunRadius);
    p.setBrush(FarColour);
    p.drawPolygon(FarRange());
    p.setBrush(NearColour);
    p.drawPolygon(NearRange());
    // Painted after the sun and the ranges to cover what hangs below the horizon.
    p.fillRect(QRectF(0, Horizon, 256, 256 - Horizon), Vertical(Horizon, 248, WaterStops));
    p.setBrush(QColor(255, 214, 150, 150));
    for (const auto& g : Glints)
        p.drawRoundedRect(QRectF(g[0], g[1], g[2], 4), 2, 2);
    // The rim is 3 units wide and centred on the tile's edge; with the clip still on, its outer
    // half would be cut away.
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 235, 210, 90), 3.0));
    p.drawPath(TilePath());
    // Ended before the lettering, which is given the image itself: Qt allows one active painter on
    // an image at a time.
    p.end();
    QLinearGradient gold(0, 40, 0, 150);
    gold.setColorAt(0.0, QColor(0xff, 0xfa, 0xee));
    gold.setColorAt(1.0, QColor(0xf0, 0xb0, 0x70));
    DrawSoftText(icon, Initial(), gold, QColor(0, 0, 0, 170), 10, {0.0, 4.0}, scale);
    return icon;
}

// Opacities are the raster's alphas over 255: 170 becomes 0.67, 150 becomes 0.59 and 90 becomes
// 0.35. The letter's shadow differs, being a plain copy with no softening.
QString IconSvg() {
    QString svg;
    QTextStream s(&svg);
    // The gradients use userSpaceOnUse, so their coordinates are on the same grid as the
    // QGradients in PaintIcon. Elements are painted in the order written, which lets the water
    // cover the lower part of the sun here too.
    s << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
         "viewBox=\"0 0 256 256\">\n"
      << "<defs>\n"
      << "<linearGradient id=\"sky\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"8\" x2=\"0\" "
         "y2=\""
      << Horizon << "\">" << SvgStops(SkyStops) << "</linearGradient>\n"
      << "<linearGradient id=\"water\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"" << Horizon
      << "\" x2=\"0\" y2=\"248\">" << SvgStops(WaterStops) << "</linearGradient>\n"
      << "<radialGradient id=\"glow\" gradientUnits=\"userSpaceOnUse\" cx=\"" << SunCentre.x()
      << "\" cy=\"" << SunCentre.y() << "\" r=\"90\"><stop offset=\"0\" stop-color=\"#ffd696\" "
      << "stop-opacity=\"0.67\"/><stop offset=\"1\" stop-color=\"#ffd696\" stop-opacity=\"0\"/>"
      << "</radialGradient>\n"
      << "<radialGradient id=\"sun\" gradientUnits=\"userSpaceOnUse\" cx=\"" << SunCentre.x()
      << "\" cy=\"" << SunCentre.y() << "\" r=\"" << SunRadius
      << "\"><stop offset=\"0\" stop-color=\"#fff8e6\"/>"
      << "<stop offset=\"1\" stop-color=\"#ffd690\"/></radialGradient>\n"
      << "<linearGradient id=\"gold\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"40\" x2=\"0\" "
         "y2=\"150\"><stop offset=\"0\" stop-color=\"#fffaee\"/>"
      << "<stop offset=\"1\" stop-color=\"#f0b070\"/></linearGradient>\n"
      << "</defs>\n"
      // Sky and water are the tile's upper and lower parts, so no clipping is needed.
      << "<path d=\"" << SkyPathData << "\" fill=\"url(#sky)\"/>\n"
      << "<path d=\"" << SkyPathData << "\" fill=\"url(#glow)\"/>\n"
      << "<circle cx=\"" << SunCentre.x() << "\" cy=\"" << SunCentre.y() << "\" r=\"" << SunRadius
      << "\" fill=\"url(#sun)\"/>\n"
      << "<polygon points=\"" << SvgPoints(FarRange()) << "\" fill=\"" << FarColour.name()
      << "\"/>\n"
      << "<polygon points=\"" << SvgPoints(NearRange()) << "\" fill=\"" << NearColour.name()
      << "\"/>\n"
      << "<path d=\"" << WaterPathData << "\" fill=\"url(#water)\"/>\n";
    // Four units high with a corner radius of 2, which makes the ends fully round.
    for (const auto& g : Glints)
        s << "<rect x=\"" << g[0] << "\" y=\"" << g[1] << "\" width=\"" << g[2]
          << "\" height=\"4\" rx=\"2\" fill=\"#ffd696\" fill-opacity=\"0.59\"/>\n";
    s << "<rect x=\"" << Tile.x() << "\" y=\"" << Tile.y() << "\" width=\"" << Tile.width()
      << "\" height=\"" << Tile.height() << "\" rx=\"" << TileRadius
      << "\" fill=\"none\" stroke=\"#ffebd2\" stroke-opacity=\"0.35\" stroke-width=\"3\"/>\n";
    // The outline is made once and written twice: first black and moved 4 units down, then gold on
    // top.
    const QString letter = SvgPathData(Initial());
    s << "<path transform=\"translate(0 4)\" d=\"" << letter
      << "\" fill=\"#000\" fill-opacity=\"0.35\"/>\n"
      << "<path d=\"" << letter << "\" fill=\"url(#gold)\"/>\n"
      << "</svg>\n";
    return svg;
}
