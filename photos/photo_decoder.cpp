#include "photos/photo_decoder.h"

#include "photos/jpeg_frame.h"
#include "photos/photo_fit.h"
#include "photos/png_chunks.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <new>

namespace pelorix {

namespace {

constexpr qint64 BytesPerPixel = 4;
// libjpeg scales by M/8 while it decodes, and Qt takes the smallest M whose picture is at
// least the wanted size, then scales the rest down: that picture is the largest buffer of the
// decoding (37 MB for a 24-megapixel photo on a 3840 x 2160 screen). Above this the next
// smaller M is taken and the small rest scaled up instead.
constexpr qint64 IntermediateBytes = 32LL * 1024 * 1024;
constexpr int DctSteps = 8;

// The size to ask the JPEG reader for, to get `wanted` from `stored` in the end.
QSize JpegDecodeSize(QSize stored, QSize wanted) {
    const double f = std::min(double(stored.width()) / wanted.width(),
                              double(stored.height()) / wanted.height());
    if (f <= 1.0)
        return wanted;
    const int m = std::clamp(static_cast<int>(std::ceil(DctSteps / f)), 1, DctSteps);
    auto scaled = [&](int steps) {
        return QSize((stored.width() * steps + DctSteps - 1) / DctSteps,
                     (stored.height() * steps + DctSteps - 1) / DctSteps);
    };
    const QSize larger = scaled(m);
    if (m == 1 || qint64(larger.width()) * larger.height() * BytesPerPixel <= IntermediateBytes)
        return wanted;
    return scaled(m - 1);
}

// What Qt's JPEG reader takes for a JPEG (libjpeg skips junk before the first marker), so
// every file it would decode meets the checks below.
bool StartsAsJpeg(QFile& file) {
    return file.peek(2) == QByteArrayLiteral("\xFF\xD8");
}

bool StartsAsPng(QFile& file) {
    return file.peek(4) == QByteArrayLiteral("\x89PNG");
}

// A JPEG is read only when it is whole, and when a progressive file's coefficient buffer fits
// the budget. Leaves the file at its start.
bool JpegAcceptable(QFile& file) {
    if (!JpegHasEndMarker(file))
        return false;
    const std::optional<JpegFrame> frame = ReadJpegFrame(file);
    if (!file.seek(0) || !frame || frame->size.isEmpty())
        return false;
    return !frame->progressive || frame->coefficientBytes <= DecodeBudgetBytes;
}

QImage Decode(QFile& file, QSize area) {
    QImageReader reader(&file);
    // The content decides, not the name: a PNG called .jpg is read as a PNG, a text file
    // called .jpg is refused.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(ReaderAllocationLimitMb);
    if (!reader.canRead())
        return {};
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty() || stored.width() > MaxPhotoSide ||
        stored.height() > MaxPhotoSide)
        return {};
    // A reader that cannot scale while decoding holds the whole picture first.
    if (!reader.supportsOption(QImageIOHandler::ScaledSize) &&
        qint64(stored.width()) * stored.height() * BytesPerPixel > DecodeBudgetBytes)
        return {};
    // The scaled size is that of the stored picture, before it is turned upright.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize upright = turned ? stored.transposed() : stored;
    const QSize fitted = FitInside(upright, area);
    if (fitted.isEmpty())
        return {};
    const QSize wanted = turned ? fitted.transposed() : fitted;
    reader.setScaledSize(reader.format() == "jpeg" ? JpegDecodeSize(stored, wanted) : wanted);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return {};
    if (image.size() != fitted)
        image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image.format() == QImage::Format_ARGB32_Premultiplied ? image : QImage();
}

} // namespace

QImage DecodePhoto(const QString& path, QSize area) {
    if (path.isEmpty() || area.isEmpty())
        return {};
    try {
        // isFile() is false for folders, devices and pipes, which could block or never end.
        const QFileInfo info(path);
        if (!info.isFile() || info.size() <= 0 || info.size() > MaxPhotoFileBytes)
            return {};
        QFile file(info.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        if (StartsAsJpeg(file) && !JpegAcceptable(file))
            return {};
        // A PNG whose chunks run past its end is cut off, and libpng would first allocate
        // what the cut-off chunk claims.
        if (StartsAsPng(file) && !PngChunksFit(file))
            return {};
        return Decode(file, area);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace pelorix
