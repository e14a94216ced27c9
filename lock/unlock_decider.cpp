#include "lock/unlock_decider.h"

namespace pelorix::lock {

Verdict MakeVerdict(Outcome outcome, std::chrono::milliseconds retry) {
    Verdict verdict{};
    verdict.outcome = static_cast<std::uint8_t>(outcome);
    verdict.retryMs = static_cast<std::uint32_t>(retry.count() < 0 ? 0 : retry.count());
    return verdict;
}

UnlockDecider::Decision UnlockDecider::OnRequest(TimePoint now) {
    Decision decision;
    if (checking_) {
        decision.answer = MakeVerdict(Outcome::TooEarly, BusyRetry);
        return decision;
    }
    if (const auto wait = delay_.Remaining(now); wait.count() > 0) {
        decision.answer = MakeVerdict(Outcome::TooEarly, wait);
        return decision;
    }
    checking_ = true;
    askerGone_ = false;
    decision.check = true;
    return decision;
}

Verdict UnlockDecider::OnResult(CheckResult result, TimePoint now) {
    if (!checking_)
        return MakeVerdict(Outcome::Unchecked, delay_.Remaining(now));
    checking_ = false;
    switch (result) {
    case CheckResult::Right:
        if (askerGone_)
            return MakeVerdict(Outcome::Unchecked, delay_.Remaining(now));
        return MakeVerdict(Outcome::Accepted, std::chrono::milliseconds{0});
    case CheckResult::Wrong:
        delay_.RecordFailure(now);
        return MakeVerdict(Outcome::Wrong, delay_.Remaining(now));
    case CheckResult::Refused:
        // Nothing is unlocked, and guessing through it is as slow as through a wrong one.
        delay_.RecordFailure(now);
        return MakeVerdict(Outcome::Refused, delay_.Remaining(now));
    case CheckResult::Unchecked:
        break;
    }
    return MakeVerdict(Outcome::Unchecked, delay_.Remaining(now));
}

} // namespace pelorix::lock
