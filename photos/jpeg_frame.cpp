#include "jpeg_frame.h"

#include <QByteArray>
#include <QIODevice>

#include <algorithm>

namespace pelorix {

namespace {

// More segments than any real file has before its frame header; stops endless walks.
constexpr int MaxSegments = 4096;
// How far before the end of the file the end-of-image marker may lie.
constexpr qint64 EndMarkerWindow = 1024;

std::optional<int> Byte(QIODevice& device) {
    char c = 0;
    if (!device.getChar(&c))
        return std::nullopt;
    return static_cast<unsigned char>(c);
}

std::optional<int> Word(QIODevice& device) {
    const auto high = Byte(device);
    const auto low = Byte(device);
    if (!high || !low)
        return std::nullopt;
    return *high << 8 | *low;
}

bool IsFrameMarker(int marker) {
    // C0..CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
    // conditioning).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool IsProgressive(int marker) {
    return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
}

std::optional<JpegFrame> ReadFrame(QIODevice& device, int marker) {
    const auto length = Word(device);
    const auto precision = Byte(device);
    const auto height = Word(device);
    const auto width = Word(device);
    const auto components = Byte(device);
    if (!length || !precision || !height || !width || !components || *components < 1 ||
        *length < 8 + 3 * *components)
        return std::nullopt;
    struct Sampling {
        int h, v;
    };
    Sampling sampling[256];
    int maxH = 1, maxV = 1;
    for (int i = 0; i < *components; ++i) {
        const auto id = Byte(device);
        const auto factors = Byte(device);
        const auto table = Byte(device);
        if (!id || !factors || !table)
            return std::nullopt;
        sampling[i] = {std::max(1, *factors >> 4), std::max(1, *factors & 0x0F)};
        maxH = std::max(maxH, sampling[i].h);
        maxV = std::max(maxV, sampling[i].v);
    }
    JpegFrame frame;
    frame.size = QSize(*width, *height);
    frame.components = *components;
    frame.progressive = IsProgressive(marker);
    for (int i = 0; i < *components; ++i) {
        // Blocks of 8 x 8 coefficients, each component at its own sampling.
        const qint64 w = (static_cast<qint64>(*width) * sampling[i].h + maxH - 1) / maxH;
        const qint64 h = (static_cast<qint64>(*height) * sampling[i].v + maxV - 1) / maxV;
        frame.coefficientBytes += ((w + 7) / 8) * ((h + 7) / 8) * 64 * 2;
    }
    return frame;
}

} // namespace

std::optional<JpegFrame> ReadJpegFrame(QIODevice& device) {
    if (Word(device) != 0xFFD8)
        return std::nullopt;
    for (int segment = 0; segment < MaxSegments; ++segment) {
        auto lead = Byte(device);
        if (lead != 0xFF)
            return std::nullopt;
        auto marker = Byte(device);
        while (marker == 0xFF) // fill bytes
            marker = Byte(device);
        if (!marker)
            return std::nullopt;
        if (IsFrameMarker(*marker))
            return ReadFrame(device, *marker);
        if (*marker == 0xD9 || *marker == 0xDA) // end of image, or image data before a frame
            return std::nullopt;
        if (*marker == 0x01 || (*marker >= 0xD0 && *marker <= 0xD7))
            continue; // markers without a segment
        const auto length = Word(device);
        if (!length || *length < 2 || !device.seek(device.pos() + *length - 2))
            return std::nullopt;
    }
    return std::nullopt;
}

bool JpegHasEndMarker(QIODevice& device) {
    const qint64 size = device.size();
    const qint64 from = size > EndMarkerWindow ? size - EndMarkerWindow : 0;
    if (!device.seek(from))
        return false;
    const QByteArray tail = device.read(size - from);
    return tail.contains(QByteArrayLiteral("\xFF\xD9")) && device.seek(0);
}

} // namespace pelorix
