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
// light), shifted by `offset`; `blur` is the halo's radius in pixels.
void DrawSoftText(QImage& target, const QPainterPath& path, const QBrush& fill, QColor halo,
                  int blur, QPointF offset = {0.0, 0.0});

// A fine horizontal line that fades out towards both ends.
void DrawFadingRule(QImage& target, const QRectF& line, QColor colour);

// Blurs an image in place (three box passes, close to a Gaussian of about `radius`).
void BoxBlur(QImage& image, int radius);

// Pictures that carry words (title.cpp, captions.cpp, dialog_art.cpp).
QImage PaintTitle(std::uint64_t seed);
QImage PaintClosing(std::uint64_t seed, const QString& line);
QImage PaintTextStrip(const QImage& title, const QString& caption);
QImage PaintBanner(std::uint64_t seed);
QImage PaintAbout(std::uint64_t seed);
// The program icon, drawn from a few vector shapes so the same design also comes out as SVG.
QImage PaintIcon();
QString IconSvg();

// Where the show lays a text strip over the title picture.
inline const QRectF StripOnTitle(200.0, 240.0, 441.0, 36.0);
