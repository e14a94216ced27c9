#pragma once
// The frame header of a JPEG file, read without decoding anything, so that the cost of
// decoding a picture is known before it is paid.
#include <QSize>
#include <QtGlobal>

#include <optional>

class QIODevice;

namespace pelorix {

struct JpegFrame {
    QSize size;
    int components = 0;
    bool progressive = false;
    // Progressive and other multi-scan files are decoded through a buffer of the whole
    // picture's coefficients, whatever part of it is shown: two bytes per coefficient of
    // every component.
    qint64 coefficientBytes = 0;
};

// Walks the markers from the start of the device to the first frame header. Nothing when the
// data is not a JPEG or ends (or starts its image data) before a frame header. The device's
// position is left anywhere.
std::optional<JpegFrame> ReadJpegFrame(QIODevice& device);

// Qt's JPEG reader fills a cut-off file with grey and reports success, so a file counts as
// whole only if its end-of-image marker lies in its last bytes (some writers pad after it).
// The device (random access) is left at its start.
bool JpegHasEndMarker(QIODevice& device);

} // namespace pelorix
