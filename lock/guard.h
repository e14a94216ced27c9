#pragma once
// The guard's loop: one poll() over the display, the child's channel, a signalfd and a
// timerfd (and logind's bus where there is one). It starts the child once the grab is held,
// presents its frames, passes it the input, replaces it when it dies or hangs, and ends the
// lock only when the text of a child's Unlock passes its own check, on SIGTERM/SIGINT or on
// logind's Unlock for its session. A child that keeps dying is tried again after a growing
// wait, with a notice on the cover.
#include "lock/backend.h"
#include "lock/check_runner.h"
#include "lock/child_process.h"
#include "lock/clock.h"
#include "lock/logind.h"
#include "lock/retry_backoff.h"
#include "lock/shared_frame.h"
#include "lock/supervision.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelorix::lock {

struct GuardOptions {
    std::string childProgram;
    std::vector<std::string> childArgs;
    // Decides whether a typed text opens the lock; runs in a helper process. Without one no
    // text does.
    PasswordCheck check;
    // What each child is told the prompt asks for: the login password of this user, or (when
    // empty) the show's own.
    std::string loginUser;
    // logind's Unlock for this session; none where there is no session or no bus.
    std::unique_ptr<LogindUnlock> logind;
};

// Messages kept for a child that reads slowly (a flood of keys, a long frame): about what a
// child takes in well under a second, so that the prompt answers soon after any flood.
inline constexpr std::size_t MaxOutbox = 2048;

// The lines of the notice on the cover while the guard waits to try the child again.
std::vector<std::string> GaveUpNotice(std::chrono::seconds wait, pid_t guard);

class Guard : private BackendListener {
  public:
    // GuardSignals() must already be blocked in the calling thread (main does it first
    // thing), so that they wait for the signalfd.
    Guard(Backend& backend, GuardOptions options, const GuardClock& clock = SystemClock());
    ~Guard();

    // Runs until the lock ends; the process's exit status.
    int Run();
    // One pass of the loop, waiting at most `maxWaitMs` for something to happen; the exit
    // status once the lock has ended.
    std::optional<int> Step(int maxWaitMs);

    enum class State { Locking, Running, GaveUp, Unlocking, Ending, Done };
    State CurrentState() const { return state_; }
    pid_t ChildPid() const { return child_ ? child_->Pid() : -1; }
    // While given up: when the next child is tried.
    TimePoint RetryAt() const { return backoff_.RetryAt(); }
    // Input dropped in the flood now going on (it is said on standard error when it ends).
    std::size_t DroppedInput() const { return droppedKeys_ + droppedMotions_; }

    static const GuardClock& SystemClock();

  private:
    void OnInput(const GuardMessage& input) override;
    void OnFrameSizeChanged(FrameSize size) override;
    void OnFrameCopied() override;

    void UpdateGrab(TimePoint now);
    // Sends to the child, keeping in order what its full socket cannot take now.
    void ToChild(const GuardMessage& message, int passFd = -1);
    void FlushOutbox(TimePoint now);
    void StartChild(TimePoint now);
    void ChildGone(TimePoint now, std::string why);
    // `all`: to the end, for a child that has ended.
    void ReadChild(TimePoint now, bool all);
    void ReadSignals(TimePoint now);
    // SIGTERM, SIGINT or logind: the child ends as a signal-ended show does, then the lock.
    void EndLock(TimePoint now);
    void GiveUp(TimePoint now, const std::string& why);
    void RetryChild(TimePoint now);
    void ShowGaveUpNotice();
    // A full outbox: makes room for the input `message` by dropping what is held back, pointer
    // positions first, then the oldest keys and buttons; false when the message itself waits
    // (the newest position) or goes. Every drop is counted.
    bool MakeRoomFor(const GuardMessage& message);
    // Queues the held-back pointer position where there is room again.
    void ReleaseHeldMotion();
    void OnTimer(TimePoint now);
    void SendFrame();
    // The child asks to unlock with the text it carries.
    void OnUnlockRequest(TimePoint now, const Unlock& request);
    void CollectCheck(TimePoint now);
    void Finish(int status);
    TimePoint NextDeadline(TimePoint now) const;

    Backend& backend_;
    GuardOptions options_;
    const GuardClock& clock_;
    State state_ = State::Locking;
    int exitStatus_ = 0;
    int signalFd_ = -1;
    int timerFd_ = -1;
    TimePoint lockingSince_;
    TimePoint exitDeadline_;
    bool noticeShown_ = false;
    bool displayLost_ = false;
    // Since when the grab is not (or no longer) held; empty while it is.
    std::optional<TimePoint> ungrabbedSince_;
    TimePoint nextGrabRetry_;
    std::optional<ChildProcess> child_;
    bool childSocketOpen_ = false;
    struct Outgoing {
        GuardMessage message;
        UniqueFd fd;
    };
    std::deque<Outgoing> outbox_;
    std::size_t queuedMotions_ = 0;
    // The newest pointer position, when a full outbox of keys had no room for it.
    std::optional<Motion> heldMotion_;
    std::optional<ChildWatch> watch_;
    std::unique_ptr<SharedFrame> frame_;
    bool frameDoneOwed_ = false;
    DeathLog deaths_;
    RetryBackoff backoff_;
    std::chrono::seconds retryWait_{};
    std::unique_ptr<SharedFrame> noticeFrame_;
    std::size_t droppedKeys_ = 0;
    std::size_t droppedMotions_ = 0;
    // Signals that were ignored, each said once.
    std::vector<int> signalsSaid_;
    UnlockDecider decider_;
    CheckRunner checker_;
};

} // namespace pelorix::lock
