#pragma once
// Decoding a JPEG straight to the size it is shown at: libjpeg scales by M/8 while it decodes
// (the inverse DCT of each block is done at the smaller size), taking the smallest M whose
// picture is at least as large as wanted, and the rest is scaled down as the rows arrive, so
// no picture larger than the result is ever held. Safe to call on any thread.
#include <QImage>
#include <QSize>

#include <optional>

class QIODevice;

namespace pelorix {

// The scale numerator (of 8) libjpeg decodes `stored` with to get at least `wanted`; 8 when
// even the whole picture is smaller.
int JpegScaleEighths(QSize stored, QSize wanted);

// The JPEG read from `device` (from its current position), at exactly `wanted` pixels in its
// stored orientation (its EXIF orientation is not applied), as an opaque
// ARGB32_Premultiplied image. Scales down only: a `wanted` larger than the picture gives the
// picture at its own size. A null image when the data is not a JPEG libjpeg can decode;
// nothing for the colour spaces left to Qt's reader (CMYK).
std::optional<QImage> DecodeJpegAtSize(QIODevice& device, QSize wanted);

} // namespace pelorix
