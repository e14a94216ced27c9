#pragma once
// The chunk layout of a PNG file, walked without decoding anything. libpng allocates a chunk's
// stated length before it reads the chunk, so a few bytes that state 2 GB cost 2 GB; a file
// whose chunks do not fit in it is refused before libpng sees it.
class QIODevice;

namespace pelorix {

// True when the device holds the PNG signature and then chunks up to IEND, each of them
// (length, type, data and CRC) inside the device. The device (random access) is left at its
// start.
bool PngChunksFit(QIODevice& device);

} // namespace pelorix
