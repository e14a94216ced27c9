// The slow pan and zoom of a picture at rest: each frame of the display draws the pan's crop
// at that moment into the resting picture and paints the part it covers.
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
    // One frame per frame of the display (never fewer: a timer's whole milliseconds round
    // down).
    panTimer_.start(std::max<int>(1, static_cast<int>(framePeriodNs() / 1'000'000)));
    panClock_.start();
}

void FXImage::stopPan() {
    panTimer_.stop();
    panPhoto_ = QImage();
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
    // The resting picture is the pan's frame: what a repaint, or the next transition's
    // backdrop, takes is where the pan is.
    DrawPanZoom(panPhoto_, pan_.at(t), shown_, panPlace_);
    repaint(toLogical(panPlace_));
    const qint64 painted = panClock_.nsecsElapsed();
    panWorkNs_ += painted - started;
    panIntervalsMs_.push_back(static_cast<float>(static_cast<double>(painted - panLastNs_) / 1e6));
    panLastNs_ = painted;
    if (t >= 1.0)
        stopPan();
}

} // namespace pelorix
