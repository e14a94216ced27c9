#pragma once
// The guard's loop: one poll() over the display, the child's channel, a signalfd and a
// timerfd. It starts the child once the grab is held, presents its frames, passes it the
// input, replaces it when it dies or hangs, and ends the lock only when the text of a child's
// Unlock passes its own check, or on SIGTERM/SIGINT.
#include "lock/backend.h"
#include "lock/check_runner.h"
#include "lock/child_process.h"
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
};

class Guard : private BackendListener {
  public:
    // SIGTERM, SIGINT and SIGCHLD must already be blocked in the calling thread (main does
    // it first thing), so that they wait for the signalfd.
    Guard(Backend& backend, GuardOptions options);
    ~Guard();

    // Runs until the lock ends; the process's exit status.
    int Run();
    // One pass of the loop, waiting at most `maxWaitMs` for something to happen; the exit
    // status once the lock has ended.
    std::optional<int> Step(int maxWaitMs);

    enum class State { Locking, Running, GaveUp, Unlocking, Ending, Done };
    State CurrentState() const { return state_; }
    pid_t ChildPid() const { return child_ ? child_->Pid() : -1; }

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
    void OnTimer(TimePoint now);
    void SendFrame();
    // The child asks to unlock with the text it carries.
    void OnUnlockRequest(TimePoint now, const Unlock& request);
    void CollectCheck(TimePoint now);
    void Finish(int status);
    TimePoint NextDeadline(TimePoint now) const;

    Backend& backend_;
    GuardOptions options_;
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
    std::optional<ChildWatch> watch_;
    std::unique_ptr<SharedFrame> frame_;
    bool frameDoneOwed_ = false;
    DeathLog deaths_;
    UnlockDecider decider_;
    CheckRunner checker_;
};

} // namespace pelorix::lock
