#pragma once
// The saver window's side of a show of the folder's own photos: the photos come from a source
// that lists and decodes them on worker threads; the window waits for the next one here while
// it keeps handling its events.
#include "photos/photo_source.h"

#include <QObject>
#include <QSize>
#include <QString>

#include <optional>

namespace pelorix {

class PhotoShow : public QObject {
    Q_OBJECT
  public:
    // Starts listing and decoding `folder` for pictures fitted inside `area`.
    PhotoShow(const QString& folder, QSize area, QObject* parent = nullptr);

    // The next photo, waiting for it (events handled, no processor used) as long as needed;
    // nothing when the show is ending (endShow) or the folder has nothing (left) to show.
    // With a photo, decoding is held until hold(false).
    std::optional<Photo> waitForNext();
    // The folder has been listed and none of its files can be shown.
    bool exhausted() const { return source_.exhausted(); }
    // No decoding while the window runs its transitions.
    void hold(bool on) { source_.hold(on); }

  private:
    PhotoSource source_;
};

} // namespace pelorix
