#pragma once
// The guard's sense of time. Every deadline of the guard (pings, hang detection, the deaths in
// a minute, the retries after giving up, the grab retries) is measured on this clock, so its
// tests can set the time instead of waiting for it.
#include "lock/supervision.h"

namespace pelorix::lock {

class GuardClock {
  public:
    virtual ~GuardClock() = default;
    virtual TimePoint Now() const = 0;
};

// CLOCK_MONOTONIC (steady_clock on Linux): a change of the wall clock moves no deadline.
class MonotonicClock final : public GuardClock {
  public:
    TimePoint Now() const override { return Clock::now(); }
};

} // namespace pelorix::lock
