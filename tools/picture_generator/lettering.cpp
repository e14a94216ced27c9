/*
 * Turns text into outlines and paints them, with blurred halos and fading lines, onto images. Text
 * becomes a path in design pixels first, and the scale is applied by the painter when the path is
 * filled, so the same lettering serves different sizes. The halo is painted on an image of its
 * own, blurred in target pixels and laid down before the text.
 */
#include "lettering.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

QFont SansFont(int pixelSize, QFont::Weight weight, bool italic, double letterSpacing) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif, QFont::PreferAntialias);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setItalic(italic);
    if (letterSpacing != 0.0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    // Unhinted glyphs keep their true proportions, so outlines taken at one size can be scaled up
    // without distortion.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QPainterPath CentredText(const QString& text, const QFont& font, QPointF centre) {
    QPainterPath path;
    path.addText(0.0, 0.0, font, text);
    // Measures the drawn shapes, not the font's line height, so a line without descenders is still
    // centred by what is visible.
    const QRectF bounds = path.boundingRect();
    path.translate(centre - bounds.center());
    return path;
}

namespace {

// Slides a window sum along the line, so the cost does not grow with the radius. Ends repeat the
// edge value, and the line must not be empty. With radius 1, 0 0 9 0 0 becomes 0 3 3 3 0.
void BlurLine(std::vector<int>& values, int radius) {
    const int n = int(values.size());
    std::vector<int> out(values.size());
    const int window = 2 * radius + 1;
    long sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += values[size_t(std::clamp(i, 0, n - 1))];
    for (int i = 0; i < n; ++i) {
        out[size_t(i)] = int(sum / window);
        sum += values[size_t(std::clamp(i + radius + 1, 0, n - 1))];
        sum -= values[size_t(std::clamp(i - radius, 0, n - 1))];
    }
    values.swap(out);
}

} // namespace

void BoxBlur(QImage& image, int radius) {
    if (radius < 1)
        return;
    // Premultiplied colour keeps transparent pixels from tinting their neighbours, and lets the
    // four channels be blurred separately. The caller's image keeps this format afterwards.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    const int shifts[] = {0, 8, 16, 24};
    std::vector<int> line;
    for (int pass = 0; pass < 3; ++pass) {
        for (int shift : shifts) {
            line.resize(size_t(w));
            for (int y = 0; y < h; ++y) {
                auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < w; ++x)
                    line[size_t(x)] = int((row[x] >> shift) & 0xFF);
                BlurLine(line, radius);
                for (int x = 0; x < w; ++x)
                    row[x] = (row[x] & ~(0xFFu << shift)) | (QRgb(line[size_t(x)]) << shift);
            }
            line.resize(size_t(h));
            for (int x = 0; x < w; ++x) {
                for (int y = 0; y < h; ++y)
                    line[size_t(y)] =
                        int((reinterpret_cast<QRgb*>(image.scanLine(y))[x] >> shift) & 0xFF);
                BlurLine(line, radius);
                for (int y = 0; y < h; ++y) {
                    QRgb& p = reinterpret_cast<QRgb*>(image.scanLine(y))[x];
                    p = (p & ~(0xFFu << shift)) | (QRgb(line[size_t(y)]) << shift);
                }
            }
        }
    }
}

void DrawSoftText(QImage& target, const QPainterPath& path, const QBrush& fill, QColor halo,
                  int blur, QPointF offset, double scale) {
    if (halo.alpha() > 0 && blur > 0) {
        QImage haloImage(target.size(), QImage::Format_ARGB32_Premultiplied);
        haloImage.fill(Qt::transparent);
        {
            // The inner block ends this painter before BoxBlur replaces the image's contents.
            QPainter p(&haloImage);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(scale, scale);
            p.translate(offset);
            p.fillPath(path, halo);
        }
        // Halving is in whole numbers and comes before scaling: a blur of 6 at scale 4.5 gives
        // 13.5, rounded to 14. A blur of 1 halves to 0 and is raised to 1.
        BoxBlur(haloImage, std::max(1, int(std::lround(blur / 2 * scale))));
        QPainter p(&target);
        // No scale here, as the halo is already in target pixels.
        p.drawImage(0, 0, haloImage);
    }
    QPainter p(&target);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.fillPath(path, fill);
}

void DrawFadingRule(QImage& target, const QRectF& line, QColor colour, double scale) {
    QLinearGradient fade(line.left(), 0, line.right(), 0);
    // Same colour at zero opacity, so only the opacity changes along the line.
    QColor clear = colour;
    clear.setAlpha(0);
    fade.setColorAt(0.0, clear);
    fade.setColorAt(0.5, colour);
    fade.setColorAt(1.0, clear);
    QPainter p(&target);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.fillRect(line, fade);
}
