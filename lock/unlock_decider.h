#pragma once
// The child proposes, the guard decides: what the guard does with the child's Unlock
// requests and with the results of the checks it runs for them. One check at a time, none
// while the fail delay holds, and only a check that found the right text for the child that
// is still there accepts. Free of I/O and of any clock of its own: `now` comes in.
#include "lock/channel.h"
#include "lock/fail_delay.h"

namespace pelorix::lock {

// What a check of the typed text found.
enum class CheckResult : std::uint8_t {
    Right = 1,
    Wrong = 2,
    Unchecked = 3, // no check could be made (no helper, a helper that died)
    Refused = 4,   // the login password is right, but PAM refuses the account
};

class UnlockDecider {
  public:
    using TimePoint = FailDelay::TimePoint;
    // While a check runs, a request is answered with this retry time.
    static constexpr std::chrono::milliseconds BusyRetry{250};

    struct Decision {
        bool check = false; // start a check of the request's text now
        Verdict answer{};   // otherwise the answer to send at once
    };
    Decision OnRequest(TimePoint now);
    // The result of the running check; the verdict to send. Accepted ends the lock.
    Verdict OnResult(CheckResult result, TimePoint now);
    // The child that asked has gone: the running check's result accepts nothing (a wrong
    // text still counts as a failure).
    void AskerGone() { askerGone_ = true; }

    bool Checking() const { return checking_; }
    const FailDelay& Delay() const { return delay_; }

  private:
    FailDelay delay_;
    bool checking_ = false;
    bool askerGone_ = false;
};

Verdict MakeVerdict(Outcome outcome, std::chrono::milliseconds retry);

} // namespace pelorix::lock
