#pragma once
// After the child has died too often, when the guard tries a new one: FirstRetryWait after the
// first give-up, twice as long after each further one up to MaxRetryWait. A child that has run
// for a whole DeathWindow ends the series: the next give-up waits FirstRetryWait again.
#include "lock/supervision.h"

#include <optional>

namespace pelorix::lock {

inline constexpr std::chrono::seconds FirstRetryWait{10};
inline constexpr std::chrono::seconds MaxRetryWait{300};

class RetryBackoff {
  public:
    // The guard gives up at `now`; the wait before the next try, which RetryAt() then says.
    std::chrono::seconds GiveUp(TimePoint now);
    // The guard starts a new child after the wait.
    void Retried(TimePoint now) { lastRetry_ = now; }
    TimePoint RetryAt() const { return retryAt_; }
    bool Due(TimePoint now) const { return now >= retryAt_; }

  private:
    std::chrono::seconds next_ = FirstRetryWait;
    std::optional<TimePoint> lastRetry_;
    TimePoint retryAt_{};
};

} // namespace pelorix::lock
