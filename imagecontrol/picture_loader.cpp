#include "picture_loader.h"

#include "photos/jpeg_frame.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cmath>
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

// The scaled picture's size in device pixels; within a pixel of the control's, it is the
// control's, so that a picture drawn for the control fills it exactly.
QSize ScaledSize(QSize pictureSize, QSize designSize, QSize deviceSize) {
    const double density = PictureDensity(pictureSize, designSize);
    auto side = [](int picture, int design, int device, double d) {
        const double scaled = picture * (static_cast<double>(device) / design) / d;
        const auto rounded = static_cast<int>(std::lround(scaled));
        return std::abs(rounded - device) <= 1 ? device : std::max(1, rounded);
    };
    return QSize(side(pictureSize.width(), designSize.width(), deviceSize.width(), density),
                 side(pictureSize.height(), designSize.height(), deviceSize.height(), density));
}

QImage Decode(QFile& file, QSize designSize, QSize deviceSize) {
    if (!AffordableFrame(file))
        return {};
    QImageReader reader(&file, "jpeg");
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    // Only the part inside the control is decoded, at most twice its size before the scaling.
    reader.setAllocationLimit(static_cast<int>(std::max<qint64>(
        32, 2 * qint64(deviceSize.width()) * deviceSize.height() * 4 / 1048576 + 8)));
    if (!reader.canRead())
        return {};
    const QSize pictureSize = reader.size();
    if (!pictureSize.isValid() || pictureSize.width() > MaxPictureSide ||
        pictureSize.height() > MaxPictureSide)
        return {};
    const QSize scaled = ScaledSize(pictureSize, designSize, deviceSize);
    const QRect visible = QRect(QPoint(0, 0), deviceSize).intersected(QRect(QPoint(0, 0), scaled));
    if (visible.isEmpty())
        return {};
    // The reader scales once: by whole eighths while it decodes, then with a smooth filter
    // (its high-quality path, which a quality of 50 or more selects).
    reader.setQuality(90);
    if (scaled != pictureSize) {
        reader.setScaledSize(scaled);
        if (visible.size() != scaled)
            reader.setScaledClipRect(visible);
    } else if (visible.size() != scaled) {
        reader.setClipRect(visible); // only the rows and columns inside the control
    }
    QImage decoded;
    if (!reader.read(&decoded) || decoded.size() != visible.size())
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

QImage LoadControlPicture(const QString& path, QSize designSize, QSize deviceSize) {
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
        QImage picture = Decode(file, designSize, deviceSize);
        if (picture.format() != QImage::Format_ARGB32_Premultiplied &&
            picture.format() != QImage::Format_RGB32)
            return {};
        return picture;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace pelorix
