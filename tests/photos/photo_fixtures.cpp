/*
 * Makes picture files in memory and then edits their bytes, so a test can get a valid, a
 * mislabelled or a costly-looking file without sample pictures on disk. An image passes through
 * the Qt writer into a byte array. The two patching functions take such a JPEG and return a
 * changed copy, and WriteBytes puts the bytes where a decoder can open them.
 */
#include "photo_fixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

namespace pelorix::test {

bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

namespace {

QByteArray Encoded(const QImage& image, const char* format, bool progressive) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// Stores the low 16 bits with the high byte first, as JPEG segments do: 8000 is 0x1F40 and becomes
// 1F 40. Both positions must already exist in the array.
void PutWord(QByteArray& bytes, int at, int value) {
    bytes[at] = static_cast<char>((value >> 8) & 0xFF);
    bytes[at + 1] = static_cast<char>(value & 0xFF);
}

} // namespace

QByteArray JpegOf(const QImage& image, bool progressive) {
    return Encoded(image, "jpeg", progressive);
}

QByteArray PngOf(const QImage& image) {
    return Encoded(image, "png", false);
}

QByteArray WithOrientation(const QByteArray& jpeg, int orientation) {
    // APP1 "Exif": a big-endian TIFF header and one directory with the single entry 0x0112
    // (orientation), type SHORT, one value.
    QByteArray exif("Exif\0\0", 6);
    exif += QByteArray("MM\0\x2A\0\0\0\x08", 8);
    exif += QByteArray("\0\x01", 2);
    exif += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);
    // A SHORT fills the first two of the four value bytes, so orientation 6 is stored as 00 06 00
    // 00.
    exif += static_cast<char>(0);
    exif += static_cast<char>(orientation);
    exif += QByteArray("\0\0", 2);
    exif += QByteArray("\0\0\0\0", 4); // no further directory
    QByteArray segment("\xFF\xE1", 2);
    segment += QByteArray(2, '\0');
    // The segment length counts its own two bytes but not the marker: 32 bytes of EXIF give 34.
    PutWord(segment, 2, static_cast<int>(exif.size() + 2));
    segment += exif;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

QByteArray WithFrameSize(const QByteArray& jpeg, int width, int height) {
    QByteArray bytes = jpeg;
    // From a marker at `at`, the height starts 5 bytes on and the width 7.
    for (qsizetype at = 2; at + 9 < bytes.size(); ++at) {
        const auto marker = static_cast<unsigned char>(bytes[at + 1]);
        if (static_cast<unsigned char>(bytes[at]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            PutWord(bytes, static_cast<int>(at + 5), height);
            PutWord(bytes, static_cast<int>(at + 7), width);
            return bytes;
        }
    }
    return {};
}

QImage RedOverBlue(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < size.height() / 2; ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

} // namespace pelorix::test
