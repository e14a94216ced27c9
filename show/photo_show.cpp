#include "show/photo_show.h"

#include "platform/core/events.h"
#include "startup/globals.h"

#include <QRandomGenerator>

namespace pelorix {

namespace {

// The longest sleep of one pass of the wait; the source's signal ends it sooner.
constexpr int WaitSliceMs = 250;

} // namespace

PhotoShow::PhotoShow(const QString& folder, QSize area, QObject* parent)
    : QObject(parent), source_(folder, area, QRandomGenerator::global()->generate()) {
    // A queued call from the worker wakes the window's wait at once.
    connect(
        &source_, &PhotoSource::changed, this, [] {}, Qt::QueuedConnection);
}

std::optional<Photo> PhotoShow::waitForNext() {
    for (;;) {
        if (std::optional<Photo> photo = source_.take(true))
            return photo;
        if (endShow || source_.exhausted())
            return std::nullopt;
        DoEventsAndWait(WaitSliceMs);
    }
}

} // namespace pelorix
