#include "picture_loader.h"

#include "photos/jpeg_frame.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace pelorix {

namespace {

// The decoding of a file whose header passes costs at most the control's picture, a few rows
// of the file's width and, for a multi-scan file, its coefficient buffer.
bool AffordableFrame(QFile& file) {
    const std::optional<JpegFrame> frame = ReadJpegFrame(file);
    if (!file.seek(0) || !frame || frame->size.isEmpty() || frame->size.width() > MaxPictureSide ||
        frame->size.height() > MaxPictureSide)
        return false;
    return frame->coefficientBytes <= MaxCoefficientBytes;
}

// How a picture lands on its control: `size` device pixels (within a pixel or two of the
// control's it is at least the control's, so that a picture drawn for the control fills it),
// `kx` and `ky` device pixels per picture pixel.
struct Scaling {
    QSize size;
    double kx = 1, ky = 1;
};

Scaling ScalingOf(QSize pictureSize, QSize designSize, QSize deviceSize, QSizeF devicePerDesign) {
    const double density = PictureDensity(pictureSize, designSize);
    auto factor = [&](int device, int design, double given) {
        return (given > 0 ? given : static_cast<double>(device) / design) / density;
    };
    auto side = [](int picture, int device, double k) {
        const double exact = picture * k;
        const auto rounded = static_cast<int>(std::lround(exact));
        if (std::abs(rounded - device) > 1)
            return std::max(1, rounded);
        return std::max(device, static_cast<int>(std::ceil(exact - 1e-6)));
    };
    Scaling s;
    s.kx = factor(deviceSize.width(), designSize.width(), devicePerDesign.width());
    s.ky = factor(deviceSize.height(), designSize.height(), devicePerDesign.height());
    s.size = QSize(side(pictureSize.width(), deviceSize.width(), s.kx),
                   side(pictureSize.height(), deviceSize.height(), s.ky));
    return s;
}

// `decoded` (`kx` by `ky` device pixels per pixel) at `target` pixels with a smooth filter, at
// exactly that scale: a side that ends between pixels is first lengthened by its last pixels,
// so the filter never stretches the picture to whole pixels and nothing inside it moves (a
// strip's dark half pixel past its end stays there instead of creeping into the stage).
QImage ScaleExactly(const QImage& decoded, QSize target, double kx, double ky) {
    const int w = decoded.width(), h = decoded.height();
    const int sw = std::max(w, static_cast<int>(std::lround(target.width() / kx)));
    const int sh = std::max(h, static_cast<int>(std::lround(target.height() / ky)));
    if (sw == w && sh == h)
        return decoded.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage source(sw, sh, decoded.format());
    if (source.isNull())
        return {};
    const qsizetype bytes = qsizetype(w) * 4;
    for (int y = 0; y < sh; ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(decoded.constScanLine(std::min(y, h - 1)));
        auto* to = reinterpret_cast<QRgb*>(source.scanLine(y));
        std::memcpy(to, from, static_cast<size_t>(bytes));
        std::fill(to + w, to + sw, from[w - 1]);
    }
    return source.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The size to decode at before the smooth scaling: a half, a quarter or an eighth of the
// picture when that is exact and still covers `scaled`, else the whole picture. The decoder
// rounds a part pixel up and the reader would then stretch it over the whole picture, moving
// the far edges by up to a pixel (a strip's dark last column crept into the stage); whole
// halvings also keep the reader from choosing a finer eighth than asked.
QSize DecodeSize(QSize picture, QSize scaled) {
    QSize best = picture;
    for (int denominator = 2; denominator <= 8; denominator *= 2) {
        if (picture.width() % denominator != 0 || picture.height() % denominator != 0)
            break;
        const QSize part = picture / denominator;
        if (part.width() < scaled.width() || part.height() < scaled.height())
            break;
        best = part;
    }
    return best;
}

QImage Decode(QFile& file, QSize designSize, QSize deviceSize, QSizeF devicePerDesign) {
    if (!AffordableFrame(file))
        return {};
    QImageReader reader(&file, "jpeg");
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    if (!reader.canRead())
        return {};
    const QSize pictureSize = reader.size();
    if (!pictureSize.isValid() || pictureSize.width() > MaxPictureSide ||
        pictureSize.height() > MaxPictureSide)
        return {};
    const Scaling scaling = ScalingOf(pictureSize, designSize, deviceSize, devicePerDesign);
    const QSize scaled = scaling.size;
    const QRect visible = QRect(QPoint(0, 0), deviceSize).intersected(QRect(QPoint(0, 0), scaled));
    if (visible.isEmpty())
        return {};
    // The picture is scaled once: by whole halvings while it decodes, then with a smooth
    // filter. A picture larger than its control decodes only the part inside the control, at
    // most twice the control's size before the reader's own scaling (its high-quality path,
    // which a quality of 50 or more selects).
    reader.setQuality(90);
    // Only a cut-off part pixel or two: the whole picture is decoded, scaled and cut.
    const bool whole =
        scaled.width() - visible.width() <= 2 && scaled.height() - visible.height() <= 2;
    QSize decodeSize = whole ? pictureSize : visible.size();
    if (!whole && scaled != pictureSize) {
        reader.setScaledSize(scaled);
        reader.setScaledClipRect(visible);
    } else if (!whole) {
        reader.setClipRect(visible); // only the rows and columns inside the control
    } else if (scaled != pictureSize) {
        decodeSize = DecodeSize(pictureSize, scaled);
        if (decodeSize != pictureSize)
            reader.setScaledSize(decodeSize);
    }
    const qint64 decodedBytes = whole ? qint64(decodeSize.width()) * decodeSize.height() * 4
                                      : 2 * qint64(deviceSize.width()) * deviceSize.height() * 4;
    reader.setAllocationLimit(static_cast<int>(std::max<qint64>(32, decodedBytes / 1048576 + 8)));
    QImage decoded;
    if (!reader.read(&decoded) || decoded.size() != decodeSize)
        return {};
    if (whole && decoded.size() != scaled && decoded.depth() != 32)
        decoded.convertTo(QImage::Format_RGB32); // a grey picture
    if (whole && decoded.size() != scaled)
        decoded =
            ScaleExactly(decoded, scaled, scaling.kx * pictureSize.width() / decodeSize.width(),
                         scaling.ky * pictureSize.height() / decodeSize.height());
    if (whole && scaled != visible.size())
        decoded = decoded.copy(visible);
    if (decoded.size() != visible.size())
        return {};
    if (decoded.size() == deviceSize) {
        decoded.convertTo(QImage::Format_RGB32);
        return decoded;
    }
    QImage fitted(deviceSize, QImage::Format_ARGB32_Premultiplied);
    if (fitted.isNull())
        return {};
    fitted.fill(Qt::transparent);
    QPainter painter(&fitted);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, decoded);
    return fitted;
}

} // namespace

double PictureDensity(QSize pictureSize, QSize designSize) {
    if (pictureSize.isEmpty() || designSize.isEmpty())
        return 1.0;
    return std::max(1.0, std::min(static_cast<double>(pictureSize.width()) / designSize.width(),
                                  static_cast<double>(pictureSize.height()) / designSize.height()));
}

QImage LoadControlPicture(const QString& path, QSize designSize, QSize deviceSize,
                          QSizeF devicePerDesign) {
    if (path.isEmpty() || designSize.isEmpty() || deviceSize.isEmpty())
        return {};
    // isFile() is false for folders, devices and pipes, which could block or never end.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= 0 || info.size() > MaxPictureFileBytes)
        return {};
    try {
        QFile file(info.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly) || !JpegHasEndMarker(file))
            return {};
        QImage picture = Decode(file, designSize, deviceSize, devicePerDesign);
        if (picture.format() != QImage::Format_ARGB32_Premultiplied &&
            picture.format() != QImage::Format_RGB32)
            return {};
        return picture;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace pelorix
