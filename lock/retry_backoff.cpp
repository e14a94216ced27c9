#include "lock/retry_backoff.h"

#include <algorithm>

namespace pelorix::lock {

std::chrono::seconds RetryBackoff::GiveUp(TimePoint now) {
    if (lastRetry_ && now - *lastRetry_ >= DeathWindow)
        next_ = FirstRetryWait;
    const std::chrono::seconds wait = next_;
    next_ = std::min(next_ * 2, MaxRetryWait);
    retryAt_ = now + wait;
    return wait;
}

} // namespace pelorix::lock
