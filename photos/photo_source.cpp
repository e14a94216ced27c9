#include "photos/photo_source.h"

#include "photos/folder_lister.h"
#include "photos/photo_decoder.h"

namespace pelorix {

PhotoSource::PhotoSource(const QString& folder, QSize area, quint32 seed, QObject* parent,
                         double zoom)
    : QObject(parent), bag_(seed), area_(area), zoom_(zoom) {
    lister_ = std::thread([this, folder] { listFolder(folder); });
    decoder_ = std::thread([this] { decodeAhead(); });
}

PhotoSource::~PhotoSource() {
    stopListing_ = true;
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    lister_.join();
    decoder_.join();
}

void PhotoSource::listFolder(QString folder) {
    try {
        ListPictureFiles(folder, stopListing_, [this](const QStringList& found) {
            {
                const std::lock_guard lock(mutex_);
                for (const QString& path : found) {
                    bag_.add(static_cast<int>(files_.size()));
                    files_ << path;
                }
            }
            wake_.notify_all();
        });
    } catch (...) {
        // What was found so far is shown; a folder that cannot be walked further ends here.
    }
    {
        const std::lock_guard lock(mutex_);
        listed_ = true;
    }
    wake_.notify_all();
    announceChange(); // a folder without pictures is exhausted now
}

void PhotoSource::decodeAhead() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (held_ || ready_.size() >= Ahead || bag_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const std::optional<int> item = bag_.next();
        const QString path = files_.at(*item);
        const QSize area = area_;
        decoding_ = true;
        lock.unlock();
        QImage image;
        try {
            image = DecodePhoto(path, area, zoom_);
        } catch (...) {
            image = QImage();
        }
        lock.lock();
        decoding_ = false;
        if (image.isNull()) {
            // Never tried again; the decoder is the only one drawing from the bag, so the item
            // drawn last is this one.
            bag_.dropLast();
            if (bag_.empty() && listed_)
                announceChange();
            continue;
        }
        ready_.push_back(Photo{path, std::move(image)});
        announceChange();
    }
}

void PhotoSource::announceChange() {
    // Posted, not emitted here: the workers start in the constructor, and a folder without
    // pictures is exhausted at once, before whoever made the source could connect to the signal.
    // Delivered from the source's own thread's event loop, it reaches a receiver connected right
    // after construction. A source destroyed first drops what is still posted.
    QMetaObject::invokeMethod(this, &PhotoSource::changed, Qt::QueuedConnection);
}

std::optional<Photo> PhotoSource::take(bool thenHold) {
    std::optional<Photo> photo;
    {
        const std::lock_guard lock(mutex_);
        if (ready_.empty())
            return std::nullopt;
        photo = std::move(ready_.front());
        ready_.pop_front();
        if (thenHold)
            held_ = true;
    }
    wake_.notify_all();
    return photo;
}

bool PhotoSource::exhausted() const {
    const std::lock_guard lock(mutex_);
    return listed_ && ready_.empty() && !decoding_ && bag_.empty();
}

void PhotoSource::hold(bool on) {
    {
        const std::lock_guard lock(mutex_);
        held_ = on;
    }
    wake_.notify_all();
}

int PhotoSource::listedCount() const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(files_.size());
}

} // namespace pelorix
