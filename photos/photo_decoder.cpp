#include "photos/photo_decoder.h"

#include "photos/jpeg_decoder.h"
#include "photos/jpeg_frame.h"
#include "photos/photo_fit.h"
#include "photos/png_chunks.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>

#include <new>
#include <optional>
#include <utility>

namespace pelorix {

namespace {

constexpr qint64 BytesPerPixel = 4;
// Qt's JPEG reader (left with the CMYK files) holds the whole M/8 picture before it scales it
// down: above this the next smaller M is taken and the small rest scaled up instead.
constexpr qint64 IntermediateBytes = 32LL * 1024 * 1024;
constexpr int DctSteps = 8;

// The size to ask Qt's JPEG reader for, to get `wanted` from `stored` in the end.
QSize QtJpegDecodeSize(QSize stored, QSize wanted) {
    // Not larger than wanted one way or the other: decoded whole.
    if (stored.width() <= wanted.width() || stored.height() <= wanted.height())
        return wanted;
    const int m = JpegScaleEighths(stored, wanted);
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

// The picture turned upright as its EXIF orientation says (the reader's order: mirrored or
// flipped first, then turned a quarter clockwise).
QImage Upright(QImage image, QImageIOHandler::Transformations turn) {
    if (turn & (QImageIOHandler::TransformationMirror | QImageIOHandler::TransformationFlip))
        image = std::move(image).mirrored(turn & QImageIOHandler::TransformationMirror,
                                          turn & QImageIOHandler::TransformationFlip);
    if (turn & QImageIOHandler::TransformationRotate90)
        image = image.transformed(QTransform().rotate(90));
    return image;
}

// The reader, set up for the file; the picture's stored size when its header promises a
// picture that can be decoded within the bounds, nothing otherwise.
std::optional<QSize> ReadHeader(QImageReader& reader) {
    // The content decides, not the name: a PNG called .jpg is read as a PNG, a text file
    // called .jpg is refused.
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(ReaderAllocationLimitMb);
    if (!reader.canRead())
        return std::nullopt;
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty() || stored.width() > MaxPhotoSide ||
        stored.height() > MaxPhotoSide)
        return std::nullopt;
    // A reader that cannot scale while decoding holds the whole picture first.
    if (!reader.supportsOption(QImageIOHandler::ScaledSize) &&
        qint64(stored.width()) * stored.height() * BytesPerPixel > DecodeBudgetBytes)
        return std::nullopt;
    return stored;
}

QImage Decode(QFile& file, QSize area, double zoom) {
    QImageReader reader(&file);
    const std::optional<QSize> header = ReadHeader(reader);
    if (!header)
        return {};
    const QSize stored = *header;
    // The scaled size is that of the stored picture, before it is turned upright.
    const QImageIOHandler::Transformations turn = reader.transformation();
    const bool turned = turn & QImageIOHandler::TransformationRotate90;
    const QSize upright = turned ? stored.transposed() : stored;
    const QSize shown = ZoomedSize(FitInside(upright, area), zoom);
    if (shown.isEmpty())
        return {};
    const QSize wanted = turned ? shown.transposed() : shown;
    QImage image;
    if (reader.format() == "jpeg") {
        // libjpeg's own scaling and a scaling down as the rows come; Qt's reader would hold
        // the whole M/8 picture and scale it afterwards.
        if (!file.seek(0))
            return {};
        std::optional<QImage> decoded = DecodeJpegAtSize(file, wanted);
        if (decoded && decoded->isNull())
            return {};
        if (decoded)
            image = Upright(*std::move(decoded), turn);
        else if (!file.seek(0))
            return {};
        else
            reader.setDevice(&file);
    }
    if (image.isNull()) {
        reader.setAutoTransform(true);
        reader.setScaledSize(reader.format() == "jpeg" ? QtJpegDecodeSize(stored, wanted) : wanted);
        if (!reader.read(&image) || image.isNull())
            return {};
    }
    if (image.size() != shown)
        image = image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image.format() == QImage::Format_ARGB32_Premultiplied ? image : QImage();
}

// Opens the file when it passes the checks made before any decoding.
bool OpenChecked(const QString& path, QFile& file) {
    // isFile() is false for folders, devices and pipes, which could block or never end.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= 0 || info.size() > MaxPhotoFileBytes)
        return false;
    file.setFileName(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (StartsAsJpeg(file) && !JpegAcceptable(file))
        return false;
    // A PNG whose chunks run past its end is cut off, and libpng would first allocate what
    // the cut-off chunk claims.
    return !StartsAsPng(file) || PngChunksFit(file);
}

} // namespace

QImage DecodePhoto(const QString& path, QSize area, double zoom) {
    if (path.isEmpty() || area.isEmpty())
        return {};
    try {
        QFile file;
        return OpenChecked(path, file) ? Decode(file, area, zoom) : QImage();
    } catch (const std::bad_alloc&) {
        return {};
    }
}

bool PhotoLooksShowable(const QString& path) {
    if (path.isEmpty())
        return false;
    try {
        QFile file;
        if (!OpenChecked(path, file))
            return false;
        QImageReader reader(&file);
        return ReadHeader(reader).has_value();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace pelorix
