#include "photos/jpeg_decoder.h"

#include "photos/area_scaler.h"

#include <QIODevice>

#include <algorithm>
#include <condition_variable>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE and size_t first
#include <mutex>
#include <thread>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace pelorix {

namespace {

constexpr int DctSteps = 8;
constexpr qint64 ReadChunk = 64 * 1024;

// libjpeg reports a fatal error through error_exit, which must not return: it jumps back to
// the decoding's start. Its warnings (corrupt data it could skip) are not shown anywhere.
struct ErrorJump {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void JumpOut(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}

void Silent(j_common_ptr) {}

// Feeds libjpeg from the device in chunks, so a large file is never read into memory whole.
struct DeviceSource {
    jpeg_source_mgr manager;
    QIODevice* device;
    std::vector<JOCTET> buffer;
};

DeviceSource& SourceOf(j_decompress_ptr info) {
    return *reinterpret_cast<DeviceSource*>(info->src);
}

void InitSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr info) {
    DeviceSource& source = SourceOf(info);
    qint64 got = source.device->read(reinterpret_cast<char*>(source.buffer.data()),
                                     static_cast<qint64>(source.buffer.size()));
    // A failing read (a disk error, a file gone from a network share) ends the decoding.
    if (got < 0)
        ERREXIT(info, JERR_FILE_READ);
    if (got == 0) {
        // The data ends early: an end-of-image marker lets libjpeg finish (with a warning),
        // as its own sources do.
        source.buffer[0] = 0xFF;
        source.buffer[1] = JPEG_EOI;
        got = 2;
    }
    source.manager.next_input_byte = source.buffer.data();
    source.manager.bytes_in_buffer = static_cast<std::size_t>(got);
    return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
    DeviceSource& source = SourceOf(info);
    while (count > 0) {
        const auto inBuffer = static_cast<long>(source.manager.bytes_in_buffer);
        if (count <= inBuffer) {
            source.manager.next_input_byte += count;
            source.manager.bytes_in_buffer -= static_cast<std::size_t>(count);
            return;
        }
        count -= inBuffer;
        source.manager.bytes_in_buffer = 0;
        FillInput(info);
    }
}

void TermSource(j_decompress_ptr) {}

// Large pictures are scaled down on a second thread while libjpeg decodes their next rows;
// below this many decoded pixels starting the thread costs more than it saves.
constexpr qint64 ThreadedPixels = 1 << 18;
// Rows decoded ahead of the scaling at most, and handed on to it at a time.
constexpr int RingRows = 32;
constexpr int RowsHandedOn = 8;

// The rows libjpeg decodes pass through a ring to the scaler on its own thread. Its calls are
// made between libjpeg's, never across one, so an error's jump back leaves no lock held.
class ScalingThread {
  public:
    ScalingThread(AreaScaler& scaler, std::size_t stride)
        : scaler_(scaler), stride_(stride), ring_(stride * RingRows) {
        worker_ = std::thread([this] { run(); });
    }
    ~ScalingThread() { finish(); }

    // Where decoded row `index` (counted from the picture's top) goes.
    uchar* row(long index) { return ring_.data() + stride_ * std::size_t(index % RingRows); }
    // Waits until the rows up to `end` (not included) fit in the ring; those up to `written`
    // are decoded (handed on here if not yet, so that the scaler can make the room).
    void waitForRoom(long end, long written) {
        std::unique_lock lock(mutex_);
        if (end - scaled_ <= RingRows)
            return;
        decoded_ = written;
        changed_.notify_all();
        changed_.wait(lock, [&] { return end - scaled_ <= RingRows; });
    }
    // The rows up to `end` are decoded.
    void decoded(long end) {
        {
            const std::lock_guard lock(mutex_);
            decoded_ = end;
        }
        changed_.notify_all();
    }
    // No more rows come: the rows decoded so far are scaled, then the thread ends.
    void finish() {
        {
            const std::lock_guard lock(mutex_);
            finished_ = true;
        }
        changed_.notify_all();
        if (worker_.joinable())
            worker_.join();
    }

  private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return decoded_ > scaled_ || finished_; });
            if (decoded_ == scaled_)
                return;
            const long from = scaled_, to = decoded_;
            lock.unlock();
            for (long i = from; i < to; ++i)
                scaler_.addRow(row(i));
            lock.lock();
            scaled_ = to;
            changed_.notify_all();
        }
    }

    AreaScaler& scaler_;
    const std::size_t stride_;
    std::vector<uchar> ring_;
    std::mutex mutex_;
    std::condition_variable changed_;
    long decoded_ = 0, scaled_ = 0;
    bool finished_ = false;
    std::thread worker_;
};

struct Decoding {
    jpeg_decompress_struct info;
    ErrorJump error;
    DeviceSource source;
    QSize wanted;
    QImage image;
    // Made before the rows come, outside the frame an error jumps back to.
    std::vector<uchar> rows; // decoded rows waiting to be scaled down
    std::vector<JSAMPROW> pointers;
    std::optional<AreaScaler> scaler;
    std::optional<ScalingThread> scaling;
    bool leftToQt = false;
};

// Everything that calls into libjpeg, in one frame with no objects of its own to destroy
// (what it makes lives in `d`), so that an error's jump back to its start skips nothing that
// would need cleaning up.
bool Run(Decoding& d) {
    if (setjmp(d.error.jump))
        return false;
    jpeg_create_decompress(&d.info);
    d.info.src = &d.source.manager;
    jpeg_read_header(&d.info, TRUE);
    if (d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK) {
        d.leftToQt = true;
        return false;
    }
    const QSize stored(static_cast<int>(d.info.image_width), static_cast<int>(d.info.image_height));
    d.info.scale_num = static_cast<unsigned>(JpegScaleEighths(stored, d.wanted));
    d.info.scale_denom = DctSteps;
    // Opaque pixels laid out as a 32-bit ARGB pixel on a little-endian machine; grey pictures
    // are expanded to it as well.
    d.info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&d.info);
    const QSize decoded(static_cast<int>(d.info.output_width),
                        static_cast<int>(d.info.output_height));
    const QSize result = d.wanted.boundedTo(decoded);
    d.image = QImage(result, QImage::Format_ARGB32_Premultiplied);
    if (d.image.isNull())
        return false;
    const std::size_t stride = std::size_t(decoded.width()) * 4;
    if (decoded == result) {
        // Decoded at exactly the wanted size: the rows go straight into the result.
        while (d.info.output_scanline < d.info.output_height) {
            JSAMPROW row = d.image.scanLine(static_cast<int>(d.info.output_scanline));
            jpeg_read_scanlines(&d.info, &row, 1);
        }
    } else {
        d.scaler.emplace(decoded, d.image);
        const int batch = std::clamp(d.info.rec_outbuf_height, 1, RingRows);
        d.pointers.resize(static_cast<std::size_t>(batch));
        if (qint64(decoded.width()) * decoded.height() >= ThreadedPixels) {
            d.scaling.emplace(*d.scaler, stride);
            long handedOn = 0;
            while (d.info.output_scanline < d.info.output_height) {
                const long first = static_cast<long>(d.info.output_scanline);
                d.scaling->waitForRoom(first + batch, first);
                for (int i = 0; i < batch; ++i)
                    d.pointers[std::size_t(i)] = d.scaling->row(first + i);
                const JDIMENSION got =
                    jpeg_read_scanlines(&d.info, d.pointers.data(), static_cast<JDIMENSION>(batch));
                // Handed on a few at a time: waking the scaler for every row costs more.
                const long end = first + static_cast<long>(got);
                if (end - handedOn >= RowsHandedOn) {
                    d.scaling->decoded(end);
                    handedOn = end;
                }
            }
            d.scaling->decoded(static_cast<long>(d.info.output_scanline));
            d.scaling->finish();
            if (!d.scaler->done())
                return false;
            jpeg_finish_decompress(&d.info);
            return true;
        }
        d.rows.resize(stride * std::size_t(batch));
        for (int i = 0; i < batch; ++i)
            d.pointers[std::size_t(i)] = d.rows.data() + stride * std::size_t(i);
        while (d.info.output_scanline < d.info.output_height) {
            const JDIMENSION got =
                jpeg_read_scanlines(&d.info, d.pointers.data(), static_cast<JDIMENSION>(batch));
            for (JDIMENSION i = 0; i < got; ++i)
                d.scaler->addRow(d.pointers[i]);
        }
        if (!d.scaler->done())
            return false;
    }
    jpeg_finish_decompress(&d.info);
    return true;
}

} // namespace

int JpegScaleEighths(QSize stored, QSize wanted) {
    for (int m = 1; m < DctSteps; ++m) {
        // libjpeg rounds a scaled size up.
        const qint64 w = (qint64(stored.width()) * m + DctSteps - 1) / DctSteps;
        const qint64 h = (qint64(stored.height()) * m + DctSteps - 1) / DctSteps;
        if (w >= wanted.width() && h >= wanted.height())
            return m;
    }
    return DctSteps;
}

std::optional<QImage> DecodeJpegAtSize(QIODevice& device, QSize wanted) {
    if (wanted.isEmpty())
        return QImage();
    Decoding d{};
    d.wanted = wanted;
    d.info.err = jpeg_std_error(&d.error.manager);
    d.error.manager.error_exit = JumpOut;
    d.error.manager.output_message = Silent;
    d.source.device = &device;
    d.source.buffer.resize(ReadChunk);
    d.source.manager.init_source = InitSource;
    d.source.manager.fill_input_buffer = FillInput;
    d.source.manager.skip_input_data = SkipInput;
    d.source.manager.resync_to_restart = jpeg_resync_to_restart;
    d.source.manager.term_source = TermSource;
    bool decoded = false;
    try {
        decoded = Run(d);
    } catch (...) {
        // Out of memory for the result or the rows: libjpeg's own memory goes too.
        d.scaling.reset();
        jpeg_destroy_decompress(&d.info);
        throw;
    }
    // After an error's jump the scaling thread may still run: it ends before the rows go.
    d.scaling.reset();
    jpeg_destroy_decompress(&d.info);
    if (d.leftToQt)
        return std::nullopt;
    return decoded ? d.image : QImage();
}

} // namespace pelorix
