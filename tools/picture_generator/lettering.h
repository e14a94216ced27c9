#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>

// The system's sans-serif face at a pixel size, so lettering does not depend on a dpi setting.
QFont SansFont(int pixelSize, QFont::Weight weight = QFont::Normal, bool italic = false,
               double letterSpacing = 0.0);

// The outline of a line of text whose visual bounds are centred on `centre`.
QPainterPath CentredText(const QString& text, const QFont& font, QPointF centre);

// Paints `path` with `fill` over a blurred halo of `halo` (a shadow when dark, a glow when
// light), shifted by `offset`; `blur` is the halo's radius. Path, blur and offset are in design
// pixels, drawn at `scale` pixels of `target` per design pixel.
void DrawSoftText(QImage& target, const QPainterPath& path, const QBrush& fill, QColor halo,
                  int blur, QPointF offset = {0.0, 0.0}, double scale = 1.0);

// A fine horizontal line that fades out towards both ends (design pixels, as above).
void DrawFadingRule(QImage& target, const QRectF& line, QColor colour, double scale = 1.0);

// Blurs an image in place (three box passes, close to a Gaussian of about `radius`).
void BoxBlur(QImage& image, int radius);

// Pictures that carry words (title.cpp, captions.cpp, dialog_art.cpp), drawn at `scale` pixels
// per design pixel. A strip is cut from the title picture, drawn at the same scale.
QImage PaintTitle(std::uint64_t seed, double scale);
QImage PaintClosing(std::uint64_t seed, const QString& line, double scale);
QImage PaintTextStrip(const QImage& title, const QString& caption, double scale);
QImage PaintBanner(std::uint64_t seed, double scale);
QImage PaintAbout(std::uint64_t seed, double scale);
// The program icon, drawn from a few vector shapes so the same design also comes out as SVG;
// 256 x 256 design pixels.
QImage PaintIcon(double scale);
QString IconSvg();

// Where the show lays a text strip over the title picture.
inline const QRectF StripOnTitle(200.0, 240.0, 441.0, 36.0);
