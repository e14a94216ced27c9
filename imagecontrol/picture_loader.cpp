#include "picture_loader.h"

#include "photos/jpeg_frame.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QRect>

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

QImage Decode(QFile& file, QSize controlSize) {
    if (!AffordableFrame(file))
        return {};
    QImageReader reader(&file, "jpeg");
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    // Only the part inside the control is ever decoded, so a few MB is plenty.
    reader.setAllocationLimit(32);
    if (!reader.canRead())
        return {};
    const QSize pictureSize = reader.size();
    if (!pictureSize.isValid() || pictureSize.width() > MaxPictureSide ||
        pictureSize.height() > MaxPictureSide)
        return {};
    const QRect visible =
        QRect(QPoint(0, 0), controlSize).intersected(QRect(QPoint(0, 0), pictureSize));
    if (visible.isEmpty())
        return {};
    if (visible.size() != pictureSize)
        reader.setClipRect(visible);
    QImage decoded;
    if (!reader.read(&decoded) || decoded.size() != visible.size())
        return {};
    if (decoded.size() == controlSize) {
        decoded.convertTo(QImage::Format_ARGB32_Premultiplied);
        return decoded;
    }
    QImage fitted(controlSize, QImage::Format_ARGB32_Premultiplied);
    if (fitted.isNull())
        return {};
    fitted.fill(Qt::transparent);
    QPainter painter(&fitted);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, decoded);
    return fitted;
}

} // namespace

QImage LoadControlPicture(const QString& path, QSize controlSize) {
    if (path.isEmpty() || controlSize.isEmpty())
        return {};
    // isFile() is false for folders, devices and pipes, which could block or never end.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= 0 || info.size() > MaxPictureFileBytes)
        return {};
    try {
        QFile file(info.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly) || !JpegHasEndMarker(file))
            return {};
        QImage picture = Decode(file, controlSize);
        if (picture.format() != QImage::Format_ARGB32_Premultiplied)
            return {};
        return picture;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace pelorix
