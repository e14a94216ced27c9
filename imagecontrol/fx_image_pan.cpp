// The slow pan and zoom of a picture at rest: each frame of the display draws the pan's crop
// at that moment straight into the window's image where it can (as a transition's frames are),
// else into the resting picture, which is then painted. A resting picture left behind by the
// frames is brought up to date when it is next needed: painted, or taken for a backdrop.
#include "fx_image.h"

#include "effects/pan_zoom.h"

#include <algorithm>

namespace pelorix {

void FXImage::startPan(const QImage& photo, QRect place, const PanZoom& pan, int durationMs) {
    stopPan();
    panIntervalsMs_.clear();
    panWorkNs_ = 0;
    place &= QRect(QPoint(0, 0), deviceSize());
    if (photo.isNull() || place.isEmpty() || durationMs <= 0 || shown_.isNull() || running_)
        return;
    // The crops are drawn from the fast format.
    panPhoto_ = photo.format() == QImage::Format_RGB32 ||
                        photo.format() == QImage::Format_ARGB32_Premultiplied
                    ? photo
                    : photo.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    panPlace_ = place;
    // The frames are drawn into a picture of the control's own, copied now rather than at the
    // first frame.
    shown_.detach();
    pan_ = pan;
    panDurationNs_ = static_cast<qint64>(durationMs) * 1'000'000;
    panLastNs_ = 0;
    panPeriodNs_ = framePeriodNs();
    panSlot_ = 1;
    panClock_.start();
    panTimer_.setSingleShot(true);
    panTimer_.start(static_cast<int>(panPeriodNs_ / 1'000'000));
}

void FXImage::stopPan() {
    panTimer_.stop();
    freshenShown();
    panPhoto_ = QImage();
}

void FXImage::freshenShown() {
    if (!shownStale_)
        return;
    shownStale_ = false;
    if (!shown_.isNull() && !panPhoto_.isNull())
        DrawPanZoom(panPhoto_, panCrop_, shown_, panPlace_);
}

double FXImage::lastPanWorkMs() const {
    return panIntervalsMs_.empty() ? 0.0
                                   : static_cast<double>(panWorkNs_) /
                                         static_cast<double>(panIntervalsMs_.size()) / 1e6;
}

void FXImage::panStep() {
    if (shown_.isNull() || running_ || isHidden()) {
        stopPan();
        return;
    }
    const qint64 started = panClock_.nsecsElapsed();
    const double t = static_cast<double>(started) / static_cast<double>(panDurationNs_);
    panCrop_ = pan_.at(t);
    const QRegion change(panPlace_);
    const bool inStore = drawIntoStore(change, [this](QImage& view, const QRect& part) {
        DrawPanZoom(panPhoto_, panCrop_, view, panPlace_, part);
    });
    if (inStore && presentStore(change)) {
        shownStale_ = true;
    } else {
        shownStale_ = false;
        DrawPanZoom(panPhoto_, panCrop_, shown_, panPlace_);
        repaint(toLogical(panPlace_));
    }
    const qint64 painted = panClock_.nsecsElapsed();
    panWorkNs_ += painted - started;
    panIntervalsMs_.push_back(static_cast<float>(static_cast<double>(painted - panLastNs_) / 1e6));
    panLastNs_ = painted;
    if (t >= 1.0) {
        stopPan();
        return;
    }
    // The next frame at the next moment of the display's grid from the start: the timer's
    // whole milliseconds come out at the display's rate on average.
    // A frame late by more than one comes at the next moment from now, not rushed out.
    panSlot_ = std::max(panSlot_ + 1, painted / panPeriodNs_ + 1);
    const qint64 wait = panSlot_ * panPeriodNs_ - painted;
    panTimer_.start(static_cast<int>((wait + 500'000) / 1'000'000));
}

} // namespace pelorix
