#pragma once
// Decoding one photo at the size it is shown, within a bounded amount of memory. Safe to call
// on any thread.
#include <QImage>
#include <QSize>
#include <QString>

namespace pelorix {

// Files larger than this are not read (an uncompressed 24-megapixel TIFF is about 72 MB).
inline constexpr qint64 MaxPhotoFileBytes = 256LL * 1024 * 1024;
// Pictures wider or higher than this are refused from their header.
inline constexpr int MaxPhotoSide = 32768;
// What one decoding may hold beyond its result: a picture that a reader can only decode at full
// size (PNG, TIFF, ...) or the coefficient buffer of a progressive JPEG, which libjpeg keeps
// for the whole picture however small the result is.
inline constexpr qint64 DecodeBudgetBytes = 100LL * 1024 * 1024;
// Qt's own limit on any one image a reader allocates, in megabytes.
inline constexpr int ReaderAllocationLimitMb = 128;

// The picture file at `path`, fitted inside `area` keeping its shape and then made `zoom` times
// as large (a photo that pans and zooms is shown up to PanZoomScale times its fitted size),
// scaled down while it is decoded where the format allows, so a large photo never exists at
// full size, turned upright as its EXIF orientation says, as an ARGB32_Premultiplied image. A null
// image when the file is missing, not a regular file, not a picture Qt reads (whatever its name
// says), truncated, corrupt, or too large to decode within the budget above.
QImage DecodePhoto(const QString& path, QSize area, double zoom = 1.0);

// Whether DecodePhoto would take the file, judged from its header and its end alone (cheap
// enough for every file of a large folder): false for everything DecodePhoto refuses before
// decoding. Data that breaks only further in is found by the decoding itself.
bool PhotoLooksShowable(const QString& path);

} // namespace pelorix
