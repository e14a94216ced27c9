#pragma once
// Reading a picture file for an image control: bounded in memory, and never a failure the show
// has to handle, since a bad file simply leaves the control empty.
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace pelorix {

// Pictures larger than this in either direction are refused without being decoded.
inline constexpr int MaxPictureSide = 8000;
// Files larger than this are refused; the shipped pictures are below 2 MB each.
inline constexpr qint64 MaxPictureFileBytes = 64 * 1024 * 1024;
// A progressive or other multi-scan JPEG is decoded through a buffer of all its coefficients,
// however little of it is shown. Which files have several scans is only known well into the
// file, so every picture whose buffer would be larger than this is refused (about 16 million
// pixels in colour: far more than a control shows).
inline constexpr qint64 MaxCoefficientBytes = 48 * 1024 * 1024;

// How many of its own pixels a picture has per design pixel of a control `designSize` large: a
// picture larger than the control in both directions was drawn for it at a higher resolution
// (a 2880 x 2160 file for a 640 x 480 control has 4.5); any other has 1.
double PictureDensity(QSize pictureSize, QSize designSize);

// The JPEG file at `path` for a control of `designSize` design pixels shown `deviceSize` pixels
// large: the picture, at its design size (its own size over its density), at the top-left
// corner, scaled once to the device's pixels with a smooth filter; cut off where it is larger
// than the control and transparent where it is smaller. RGB32 when it covers the whole control
// (its pixels are the opaque ARGB32_Premultiplied ones), else ARGB32_Premultiplied. A null
// image when the file is missing, not a regular file, empty, not a JPEG, truncated, corrupt or
// too large. `devicePerDesign`, when given, is the stage's exact scale (the control's sizes are
// whole pixels, the scale need not be): the picture is scaled by it and its density.
QImage LoadControlPicture(const QString& path, QSize designSize, QSize deviceSize,
                          QSizeF devicePerDesign = QSizeF());
inline QImage LoadControlPicture(const QString& path, QSize controlSize) {
    return LoadControlPicture(path, controlSize, controlSize);
}

} // namespace pelorix
