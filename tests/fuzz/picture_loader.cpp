// The picture loader on hostile files. The input's first byte picks the control's design size
// and its device scale, the rest is the file. Whatever the file holds, the loader gives an
// empty picture or one of the control's device size; it gives one only for a whole JPEG whose
// frame header passes the size and decoding-cost limits; and the control shows the picture as
// one opaque rectangle at its top-left corner, transparent elsewhere, filling the control when
// the picture is at least as large. The run's -malloc_limit_mb bounds what one decoding may
// allocate.
#include "fuzz_check.h"

#include "imagecontrol/picture_loader.h"
#include "photos/jpeg_frame.h"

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

// Design pixels to device pixels: the design's size, a 1.5 scale, and twice and thrice it.
constexpr std::array<double, 4> DeviceScales = {1.0, 1.5, 2.0, 3.0};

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

// The sampled columns or rows of a side: about sixteen, the first and the last among them.
QList<int> Samples(int length) {
    QList<int> at;
    for (int i = 0; i < length; i += std::max(1, length / 16))
        at.append(i);
    if (at.back() != length - 1)
        at.append(length - 1);
    return at;
}

void CheckPicture(const QByteArray& file, const std::optional<JpegFrame>& frame,
                  const QImage& picture, QSize design, QSize device) {
    if (picture.isNull())
        return;
    FUZZ_CHECK(picture.size() == device);
    // Opaque pictures that cover the control are RGB32; others are premultiplied.
    FUZZ_CHECK(picture.format() == QImage::Format_ARGB32_Premultiplied ||
               picture.format() == QImage::Format_RGB32);
    // Only a whole file whose header says it is affordable is decoded.
    FUZZ_CHECK(file.right(1024).contains(QByteArrayLiteral("\xFF\xD9")));
    FUZZ_CHECK(frame && !frame->size.isEmpty());
    FUZZ_CHECK(frame->size.width() <= MaxPictureSide && frame->size.height() <= MaxPictureSide);
    FUZZ_CHECK(frame->coefficientBytes <= MaxCoefficientBytes);
    // The picture is one opaque rectangle at the top-left corner, transparent beyond it: along
    // every sampled row and column, opaque pixels and then transparent ones, nothing between.
    const QList<int> xs = Samples(device.width()), ys = Samples(device.height());
    bool anyClear = false;
    for (int y : ys) {
        bool clear = false;
        for (int x : xs) {
            const int alpha = qAlpha(picture.pixel(x, y));
            FUZZ_CHECK(alpha == 0 || alpha == 255);
            FUZZ_CHECK(!(clear && alpha == 255));
            clear = clear || alpha == 0;
            anyClear = anyClear || alpha == 0;
        }
    }
    for (int x : xs) {
        bool clear = false;
        for (int y : ys) {
            const int alpha = qAlpha(picture.pixel(x, y));
            FUZZ_CHECK(!(clear && alpha == 255));
            clear = clear || alpha == 0;
        }
    }
    FUZZ_CHECK(qAlpha(picture.pixel(0, 0)) == 255);
    // The last column and row are sampled, so a picture that leaves any of the control is seen.
    FUZZ_CHECK((picture.format() == QImage::Format_RGB32) == !anyClear);
    // A picture at least the control's size both ways (drawn for it, at any resolution) fills it.
    if (frame->size.width() >= design.width() && frame->size.height() >= design.height())
        FUZZ_CHECK(!anyClear);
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
    // The low bits pick the control, the next ones how large a device pixel is.
    const QSize design = ControlSizes[data[0] % ControlSizes.size()];
    const double scale = DeviceScales[(data[0] / ControlSizes.size()) % DeviceScales.size()];
    const QSize device = (QSizeF(design) * scale).toSize().expandedTo(QSize(1, 1));
    const QByteArray file = fuzz::Bytes(data + 1, size - 1);

    const std::optional<JpegFrame> frame = FrameOf(file);
    CheckFrame(file, frame);

    const QString path = folder->filePath(QStringLiteral("picture.jpg"));
    {
        QFile out(path);
        FUZZ_CHECK(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(out.write(file) == file.size());
    }
    const QImage picture = LoadControlPicture(path, design, device);
    CheckPicture(file, frame, picture, design, device);
    // The same file always gives the same picture.
    FUZZ_CHECK(LoadControlPicture(path, design, device) == picture);
    return 0;
}
