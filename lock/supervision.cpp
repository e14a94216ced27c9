#include "lock/supervision.h"

#include <algorithm>
#include <variant>

namespace pelorix::lock {

bool DeathLog::RecordDeath(TimePoint now) {
    deaths_.push_back(now);
    while (!deaths_.empty() && now - deaths_.front() >= DeathWindow)
        deaths_.pop_front();
    return deaths_.size() < static_cast<std::size_t>(MaxDeathsInWindow);
}

Rect ClampToFrame(const FrameReady& damaged, int width, int height) {
    // 64-bit sums: x + w of two large ints must not wrap.
    const long long left = std::max<long long>(damaged.x, 0);
    const long long top = std::max<long long>(damaged.y, 0);
    const long long right =
        std::min<long long>(static_cast<long long>(damaged.x) + damaged.w, width);
    const long long bottom =
        std::min<long long>(static_cast<long long>(damaged.y) + damaged.h, height);
    if (damaged.w <= 0 || damaged.h <= 0 || right <= left || bottom <= top)
        return {};
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
            static_cast<int>(bottom - top)};
}

ChildWatch::ChildWatch(TimePoint started) : lifeSign_(started), nextPing_(started) {}

ChildWatch::Verdict ChildWatch::OnMessage(const ChildMessage& message, TimePoint now) {
    (void)now;
    if (std::holds_alternative<Hello>(message)) {
        greeted_ = true; // the decoder accepts only our version
        return Verdict::Ignore;
    }
    if (!greeted_)
        return Verdict::Ignore;
    if (const auto* pong = std::get_if<Pong>(&message)) {
        // Only an answer to a ping of ours, newer than the last answered, is a sign of life.
        if (pong->seq > lastAnswered_ && pong->seq <= lastSent_ &&
            lastSent_ - pong->seq < Remembered) {
            lastAnswered_ = pong->seq;
            lifeSign_ = std::max(lifeSign_, sentAt_[pong->seq % Remembered]);
            answered_ = true;
        }
        return Verdict::Ignore;
    }
    if (std::holds_alternative<FrameReady>(message))
        return Verdict::Present;
    if (std::holds_alternative<Unlock>(message))
        return Verdict::Unlock;
    return Verdict::Ignore;
}

void ChildWatch::OnChildTookQueued(TimePoint now) {
    // Only a child that has said who it is; before that, the start's own time-out holds.
    if (greeted_ && answered_)
        lifeSign_ = std::max(lifeSign_, now);
}

std::optional<std::uint32_t> ChildWatch::PingDue(TimePoint now) {
    if (now < nextPing_)
        return std::nullopt;
    ++lastSent_;
    sentAt_[lastSent_ % Remembered] = now;
    nextPing_ = now + PingInterval;
    return lastSent_;
}

bool ChildWatch::Hung(TimePoint now) const {
    return now - lifeSign_ >= (answered_ ? PingTimeout : StartTimeout);
}

TimePoint ChildWatch::NextDeadline() const {
    const TimePoint hungAt = lifeSign_ + std::chrono::duration_cast<Clock::duration>(
                                             answered_ ? PingTimeout : StartTimeout);
    return std::min(nextPing_, hungAt);
}

} // namespace pelorix::lock
