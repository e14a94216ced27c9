#pragma once
// The guard's rules for its child, free of any I/O so that they can be tested without a
// display or a process: when a child counts as hung, when a new one may start, and what each
// message from the child makes the guard do.
#include "lock/channel.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace pelorix::lock {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
using namespace std::chrono_literals;

inline constexpr auto PingInterval = 500ms;
// A child that answers no ping for this long is hung.
inline constexpr auto PingTimeout = 3s;
// Before its first answer a child may take longer: it starts Qt, reads the settings and the
// pictures before its event loop runs.
inline constexpr auto StartTimeout = 10s;
inline constexpr auto DeathWindow = 60s;
inline constexpr int MaxDeathsInWindow = 5;
// How long the guard waits for a child to end after Unlock or a forwarded SIGTERM.
inline constexpr auto ExitGrace = 5s;

// Deaths of children in the recent past. A child that keeps dying would otherwise make the
// guard start children for ever; after MaxDeathsInWindow deaths within DeathWindow it stops.
class DeathLog {
  public:
    // Records a death; true when a new child may start.
    bool RecordDeath(TimePoint now);

  private:
    std::deque<TimePoint> deaths_;
};

// A rectangle of the frame, in frame pixels.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Empty() const { return w <= 0 || h <= 0; }
    bool operator==(const Rect&) const = default;
};

// The part of a child's damaged rectangle that lies in a frame of width x height; empty when
// none does. Any int the child sends is safe here.
Rect ClampToFrame(const FrameReady& damaged, int width, int height);

// One child's life as the guard sees it through the channel.
class ChildWatch {
  public:
    explicit ChildWatch(TimePoint started);

    enum class Verdict {
        Ignore,  // nothing to do
        Present, // copy the damaged rectangle to the screen
        Unlock,  // the child asks to unlock with its typed text: the guard checks it
    };
    // Nothing but Hello counts before Hello: a child that has not said which channel it
    // speaks is not trusted to present or to ask for a check.
    Verdict OnMessage(const ChildMessage& message, TimePoint now);

    // The child took input we had to hold back for it: its loop turns, even while its answer
    // to a ping still waits behind that input in the channel.
    void OnChildTookQueued(TimePoint now);

    // The seq of the Ping to send now, if one is due.
    std::optional<std::uint32_t> PingDue(TimePoint now);
    bool Hung(TimePoint now) const;
    // The earliest time at which PingDue or Hung may change.
    TimePoint NextDeadline() const;

    bool Greeted() const { return greeted_; }

  private:
    // Time of the last sign of life: the start, the send time of the newest ping answered, or
    // the last time the child took held-back input.
    TimePoint lifeSign_;
    bool answered_ = false;
    bool greeted_ = false;
    TimePoint nextPing_;
    std::uint32_t lastSent_ = 0;     // seq of the last ping sent; 0 = none yet
    std::uint32_t lastAnswered_ = 0; // seq of the newest ping answered
    // Send times of the recent pings by seq; older pings are outside the timeout anyway.
    static constexpr std::size_t Remembered = 16;
    std::array<TimePoint, Remembered> sentAt_{};
};

} // namespace pelorix::lock
