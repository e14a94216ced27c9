// The picture loader on hostile files. The input's first byte picks the control's size, the
// rest is the file. Whatever the file holds, the loader gives an empty picture or one of the
// control's size; it gives one only for a whole JPEG whose frame header passes the size and
// decoding-cost limits; and the control shows the picture opaque at the top-left corner and
// transparent elsewhere. The run's -malloc_limit_mb bounds what one decoding may allocate.
#include "fuzz_check.h"

#include "photos/jpeg_frame.h"
#include "imagecontrol/picture_loader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <array>

using namespace pelorix;

namespace {

// The show's controls (640 x 480 pictures, 441 x 36 text strips) and a few odd ones.
constexpr std::array<QSize, 8> ControlSizes = {QSize(640, 480), QSize(441, 36), QSize(1, 1),
                                               QSize(17, 9),    QSize(64, 64),  QSize(1000, 3),
                                               QSize(3, 700),   QSize(256, 192)};

QTemporaryDir* folder = nullptr;

std::optional<JpegFrame> FrameOf(const QByteArray& file) {
    QBuffer buffer;
    buffer.setData(file);
    FUZZ_CHECK(buffer.open(QIODevice::ReadOnly));
    return ReadJpegFrame(buffer);
}

void CheckFrame(const QByteArray& file, const std::optional<JpegFrame>& frame) {
    if (!frame)
        return;
    FUZZ_CHECK(file.startsWith(QByteArrayLiteral("\xFF\xD8")));
    const QSize s = frame->size;
    FUZZ_CHECK(s.width() >= 0 && s.width() <= 0xFFFF && s.height() >= 0 && s.height() <= 0xFFFF);
    FUZZ_CHECK(frame->components >= 1 && frame->components <= 255);
    // Every component has at most the picture's blocks, and at least one block's coefficients.
    const qint64 blocks = (s.width() + 7) / 8 * qint64((s.height() + 7) / 8);
    FUZZ_CHECK(frame->coefficientBytes <= frame->components * blocks * 64 * 2);
    FUZZ_CHECK(frame->coefficientBytes >= (blocks ? frame->components * 64 * 2 : 0));
}

void CheckPicture(const QByteArray& file, const std::optional<JpegFrame>& frame,
                  const QImage& picture, QSize control) {
    if (picture.isNull())
        return;
    FUZZ_CHECK(picture.size() == control);
    // Opaque pictures decoded at the device's size stay RGB32; fitted ones are premultiplied.
    FUZZ_CHECK(picture.format() == QImage::Format_ARGB32_Premultiplied ||
               picture.format() == QImage::Format_RGB32);
    // Only a whole file whose header says it is affordable is decoded.
    FUZZ_CHECK(file.right(1024).contains(QByteArrayLiteral("\xFF\xD9")));
    FUZZ_CHECK(frame && !frame->size.isEmpty());
    FUZZ_CHECK(frame->size.width() <= MaxPictureSide && frame->size.height() <= MaxPictureSide);
    FUZZ_CHECK(frame->coefficientBytes <= MaxCoefficientBytes);
    const QRect shown = QRect(QPoint(0, 0), frame->size).intersected(picture.rect());
    for (int y = 0; y < control.height(); y += std::max(1, control.height() / 16)) {
        for (int x = 0; x < control.width(); x += std::max(1, control.width() / 16)) {
            const int alpha = qAlpha(picture.pixel(x, y));
            FUZZ_CHECK(alpha == (shown.contains(x, y) ? 255 : 0));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietQtWarnings();
    // Decoding and painting on a QImage need no display; an application object without one
    // also starts no threads, which LeakSanitizer's leak checks cannot always stop safely.
    static int argc = 1;
    static char name[] = "fuzz_picture_loader";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    folder =
        new QTemporaryDir(fuzz::ScratchFolder() + QStringLiteral("/pelorix-fuzz-picture-XXXXXX"));
    FUZZ_CHECK(QDir(QStringLiteral("/proc/self/task"))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size() == 1);
    return folder->isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const QSize control = ControlSizes[data[0] % ControlSizes.size()];
    const QByteArray file = fuzz::Bytes(data + 1, size - 1);

    const std::optional<JpegFrame> frame = FrameOf(file);
    CheckFrame(file, frame);

    const QString path = folder->filePath(QStringLiteral("picture.jpg"));
    {
        QFile out(path);
        FUZZ_CHECK(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(out.write(file) == file.size());
    }
    const QImage picture = LoadControlPicture(path, control);
    CheckPicture(file, frame, picture, control);
    // The same file always gives the same picture.
    FUZZ_CHECK(LoadControlPicture(path, control) == picture);
    return 0;
}
