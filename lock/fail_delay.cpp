#include "lock/fail_delay.h"

#include <algorithm>

namespace pelorix::lock {

void FailDelay::RecordFailure(TimePoint now) {
    // Past 30 s the count no longer matters; capping it keeps the shift in range.
    failures_ = std::min(failures_ + 1, 16);
    const auto delay = std::min(Longest, First * (1 << (failures_ - 1)));
    nextTry_ = now + delay;
}

std::chrono::milliseconds FailDelay::Remaining(TimePoint now) const {
    if (failures_ == 0 || now >= nextTry_)
        return std::chrono::milliseconds{0};
    return std::chrono::ceil<std::chrono::milliseconds>(nextTry_ - now);
}

} // namespace pelorix::lock
