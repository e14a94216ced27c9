// The photo decoder on hostile files from a photo folder, in any format Qt reads. The input's
// first byte picks the screen area, the rest is the file. Whatever the file holds, the decoder
// gives an empty picture or one that fits the area tightly and keeps the picture's upright
// shape; a file that starts as a JPEG is decoded only when it is whole and, when progressive,
// within the coefficient budget; the same file always gives the same picture. The run's
// -malloc_limit_mb bounds what one decoding may allocate.
#include "fuzz_check.h"

#include "photos/jpeg_frame.h"
#include "photos/photo_decoder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <array>
#include <cstdlib>

using namespace pelorix;

namespace {

// Screens of today, and areas of odd shapes.
constexpr std::array<QSize, 8> Areas = {QSize(1920, 1080), QSize(3840, 2160), QSize(640, 480),
                                        QSize(1, 1),       QSize(100, 3000),  QSize(3000, 100),
                                        QSize(333, 777),   QSize(1280, 1024)};

QTemporaryDir* folder = nullptr;

// The picture's size as it is shown (turned upright), read by Qt on its own.
QSize UprightSize(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    return reader.transformation() & QImageIOHandler::TransformationRotate90 ? stored.transposed()
                                                                             : stored;
}

void CheckJpegGate(const QByteArray& file) {
    FUZZ_CHECK(file.right(1024).contains(QByteArrayLiteral("\xFF\xD9")));
    QBuffer buffer;
    buffer.setData(file);
    FUZZ_CHECK(buffer.open(QIODevice::ReadOnly));
    const std::optional<JpegFrame> frame = ReadJpegFrame(buffer);
    FUZZ_CHECK(frame && !frame->size.isEmpty());
    FUZZ_CHECK(!frame->progressive || frame->coefficientBytes <= DecodeBudgetBytes);
}

void CheckPhoto(const QString& path, const QByteArray& file, const QImage& photo, QSize area) {
    if (photo.isNull())
        return;
    FUZZ_CHECK(photo.format() == QImage::Format_ARGB32_Premultiplied);
    const QSize s = photo.size();
    FUZZ_CHECK(!s.isEmpty() && s.width() <= area.width() && s.height() <= area.height());
    FUZZ_CHECK(s.width() == area.width() || s.height() == area.height());
    if (file.startsWith(QByteArrayLiteral("\xFF\xD8\xFF")))
        CheckJpegGate(file);
    // The shape is kept to within the rounding of one side (a side of one pixel may be clamped).
    const QSize upright = UprightSize(path);
    if (upright.isValid() && !upright.isEmpty() && s.width() > 1 && s.height() > 1) {
        const qint64 skew =
            std::llabs(qint64(s.width()) * upright.height() - qint64(s.height()) * upright.width());
        FUZZ_CHECK(skew <= std::max(upright.width(), upright.height()));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietQtWarnings();
    // Decoding needs no display, and an application object without one starts no threads.
    static int argc = 1;
    static char name[] = "fuzz_photo_decoder";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    folder =
        new QTemporaryDir(fuzz::ScratchFolder() + QStringLiteral("/pelorix-fuzz-photo-XXXXXX"));
    return folder->isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const QSize area = Areas[data[0] % Areas.size()];
    const QByteArray file = fuzz::Bytes(data + 1, size - 1);
    // The name says JPEG; the decoder goes by the content.
    const QString path = folder->filePath(QStringLiteral("photo.jpg"));
    {
        QFile out(path);
        FUZZ_CHECK(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(out.write(file) == file.size());
    }
    const QImage photo = DecodePhoto(path, area);
    CheckPhoto(path, file, photo, area);
    FUZZ_CHECK(DecodePhoto(path, area) == photo);
    return 0;
}
