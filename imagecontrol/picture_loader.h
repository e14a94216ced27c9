#pragma once
// Reading a picture file for an image control: bounded in memory, and never a failure the show
// has to handle, since a bad file simply leaves the control empty.
#include <QImage>
#include <QSize>
#include <QString>

namespace pelorix {

// Pictures larger than this in either direction are refused without being decoded.
inline constexpr int MaxPictureSide = 8000;
// Files larger than this are refused; the shipped pictures are well below 1 MB.
inline constexpr qint64 MaxPictureFileBytes = 64 * 1024 * 1024;
// A progressive or other multi-scan JPEG is decoded through a buffer of all its coefficients,
// however little of it is shown. Which files have several scans is only known well into the
// file, so every picture whose buffer would be larger than this is refused (about 16 million
// pixels in colour: far more than a control shows).
inline constexpr qint64 MaxCoefficientBytes = 48 * 1024 * 1024;

// The JPEG file at `path` as an ARGB32_Premultiplied image of `controlSize`: the picture at its
// own size at the top-left corner, cut off where it is larger than the control and transparent
// where it is smaller. A null image when the file is missing, not a regular file, empty, not a
// JPEG, truncated, corrupt or too large.
QImage LoadControlPicture(const QString& path, QSize controlSize);

} // namespace pelorix
