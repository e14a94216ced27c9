#pragma once
// The photos of a folder for the show: listed on one worker thread, shuffled, and decoded ahead
// on another at the size they are shown, with at most one decoded photo waiting, so that memory
// stays bounded whatever the folder holds.
#include "photos/shuffle_bag.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace pelorix {

struct Photo {
    QString path;
    QImage image; // fitted inside the area (times the source's zoom), ARGB32_Premultiplied
};

class PhotoSource : public QObject {
    Q_OBJECT
  public:
    // Decoded photos waiting to be taken.
    static constexpr std::size_t Ahead = 1;

    // Starts listing `folder` and decoding its photos fitted inside `area` and made `zoom`
    // times as large (PanZoomScale for photos that pan and zoom), in an order drawn from
    // `seed`.
    PhotoSource(const QString& folder, QSize area, quint32 seed, QObject* parent = nullptr,
                double zoom = 1.0);
    // Stops both workers; a decoding under way is finished first.
    ~PhotoSource() override;

    // The next photo, if one is decoded; taking it lets the next decoding start, unless
    // `thenHold`: then the source is held at once (as hold(true)), so no decoding starts
    // between the taking and the transitions that show the photo.
    std::optional<Photo> take(bool thenHold = false);
    // Nothing is waiting and nothing ever will be: the folder has been listed and none of its
    // files (or none left) could be read.
    bool exhausted() const;
    // While held, no new decoding starts (the show holds it during its transitions, which then
    // have the processor and the memory to themselves).
    void hold(bool on);

    // Files listed so far.
    int listedCount() const;

  signals:
    // A photo is ready, or the source has become exhausted. Emitted on the source's own thread
    // from its event loop, so a receiver connected right after construction hears every change.
    void changed();

  private:
    // Called by the workers; queues `changed` for the source's thread.
    void announceChange();
    void listFolder(QString folder);
    void decodeAhead();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    QStringList files_;
    ShuffleBag bag_;
    std::deque<Photo> ready_;
    QSize area_;
    double zoom_;
    bool listed_ = false;
    bool decoding_ = false;
    bool held_ = false;
    bool stop_ = false;
    std::atomic<bool> stopListing_{false};
    std::thread lister_;
    std::thread decoder_;
};

} // namespace pelorix
