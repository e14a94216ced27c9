#include "png_chunks.h"

#include <QByteArray>
#include <QIODevice>
#include <QtEndian>

namespace pelorix {

namespace {

const QByteArray Signature("\x89PNG\r\n\x1a\n", 8);
// The length field, the type and the CRC around a chunk's data.
constexpr qint64 ChunkFrameBytes = 12;
// The format's own limit on a chunk's length.
constexpr quint32 MaxChunkLength = 0x7FFFFFFF;

bool Walk(QIODevice& device) {
    if (device.read(Signature.size()) != Signature)
        return false;
    const qint64 size = device.size();
    for (;;) { // every chunk takes at least 12 bytes, so the walk ends
        const qint64 at = device.pos();
        const QByteArray head = device.read(8);
        if (head.size() != 8)
            return false; // the file ends before IEND
        const quint32 length = qFromBigEndian<quint32>(head.constData());
        if (length > MaxChunkLength || at + ChunkFrameBytes + length > size)
            return false;
        if (head.mid(4) == QByteArrayLiteral("IEND"))
            return true; // libpng reads nothing after it
        if (!device.seek(at + ChunkFrameBytes + length))
            return false;
    }
}

} // namespace

bool PngChunksFit(QIODevice& device) {
    const bool fit = device.seek(0) && Walk(device);
    return device.seek(0) && fit;
}

} // namespace pelorix
