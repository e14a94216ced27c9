#include "show/photo_show.h"

#include "runtime/events.h"
#include "settings/globals.h"

#include <QRandomGenerator>

namespace pelorix {

namespace {

// The longest sleep of one pass of the wait; the source's change ends it sooner (its signal
// comes as an event posted to this thread, which wakes the wait).
constexpr int WaitSliceMs = 250;

} // namespace

PhotoShow::PhotoShow(const QString& folder, QSize area, QObject* parent)
    : QObject(parent), source_(folder, area, QRandomGenerator::global()->generate()) {}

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
