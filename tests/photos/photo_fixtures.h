#pragma once
// Small picture files made by the tests: JPEGs with and without an EXIF orientation, PNGs with
// alpha, and files that only pretend to be pictures.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace pelorix::test {

bool WriteBytes(const QString& path, const QByteArray& bytes);
QByteArray JpegOf(const QImage& image, bool progressive = false);
QByteArray PngOf(const QImage& image);

// A JPEG with an EXIF block that holds only the orientation tag (1 upright ... 6 turned a
// quarter clockwise for showing, ...).
QByteArray WithOrientation(const QByteArray& jpeg, int orientation);
// The JPEG with the size in its frame header replaced (the data stays that of the old size).
QByteArray WithFrameSize(const QByteArray& jpeg, int width, int height);

// Top half red, bottom half blue: which way a picture was turned shows at once.
QImage RedOverBlue(QSize size);

} // namespace pelorix::test
