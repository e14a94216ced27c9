#pragma once
// How long the guard takes no password check after wrong ones: none before the first
// failure, 1 s after it, doubling with each further failure up to 30 s. The guard keeps it for
// the whole lock, so a prompt that is closed, reopened or restarted in a new child resets
// nothing. Free of any clock of its own: the time comes in as `now`.
#include <chrono>

namespace pelorix::lock {

class FailDelay {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::milliseconds First{1000};
    static constexpr std::chrono::milliseconds Longest{30000};

    void RecordFailure(TimePoint now);
    // Time left before the next check may run, rounded up to the millisecond; zero when one
    // may run now.
    std::chrono::milliseconds Remaining(TimePoint now) const;
    int Failures() const { return failures_; }

  private:
    int failures_ = 0;
    TimePoint nextTry_{};
};

} // namespace pelorix::lock
