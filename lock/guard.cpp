#include "lock/guard.h"

#include "lock/notice_frame.h"
#include "lock/signals.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace pelorix::lock {

namespace {

// While another program holds the grab: how often to ask again, and when to say so.
constexpr auto GrabRetryInterval = 75ms;
constexpr auto NoticeDelay = 2s;
// A flooding child cannot starve the display: at most this many packets per pass.
constexpr int PacketsPerPass = 64;
// Relative to the guard's clock, which a test may set: the timer only wakes the loop, which
// then asks the clock what is due.
void ArmTimer(int timerFd, TimePoint now, TimePoint when) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when - now).count();
    itimerspec spec{};
    // A zero it_value would disarm the timer; a deadline already passed fires at once.
    spec.it_value.tv_sec = static_cast<time_t>(std::max<long long>(ns, 1) / 1000000000);
    spec.it_value.tv_nsec = static_cast<long>(std::max<long long>(ns, 1) % 1000000000);
    ::timerfd_settime(timerFd, 0, &spec, nullptr);
}

bool IsMotion(const GuardMessage& message) {
    return std::holds_alternative<Motion>(message);
}

// Input the guard may drop when the child cannot keep up; never a frame, a ping or a FrameDone.
bool IsInput(const GuardMessage& message) {
    return std::holds_alternative<Motion>(message) || std::holds_alternative<Key>(message) ||
           std::holds_alternative<Button>(message);
}

} // namespace

std::vector<std::string> GaveUpNotice(std::chrono::seconds wait, pid_t guard) {
    return {
        "The show's program ended " + std::to_string(MaxDeathsInWindow) +
            " times within a minute. The screen stays locked.",
        "It is tried again in " + std::to_string(wait.count()) +
            " s; then any key brings the password prompt.",
        "Other ways back: loginctl unlock-session, or SIGTERM to pelorix-lock (pid " +
            std::to_string(guard) + ").",
    };
}

const GuardClock& Guard::SystemClock() {
    static const MonotonicClock clock;
    return clock;
}

Guard::Guard(Backend& backend, GuardOptions options, const GuardClock& clock)
    : backend_(backend), options_(std::move(options)), clock_(clock), lockingSince_(clock.Now()) {
    const sigset_t signals = GuardSignals();
    signalFd_ = ::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    ungrabbedSince_ = lockingSince_;
}

Guard::~Guard() {
    child_.reset();
    backend_.SetFrame(nullptr);
    if (signalFd_ >= 0)
        ::close(signalFd_);
    if (timerFd_ >= 0)
        ::close(timerFd_);
}

int Guard::Run() {
    if (signalFd_ < 0 || timerFd_ < 0) {
        std::fprintf(stderr, "pelorix-lock: cannot watch signals or time; not locking\n");
        return 1;
    }
    for (;;)
        if (const auto status = Step(-1))
            return *status;
}

std::optional<int> Guard::Step(int maxWaitMs) {
    if (!displayLost_ && !backend_.Dispatch(*this)) {
        displayLost_ = true;
        std::fprintf(stderr, "pelorix-lock: the display is gone; ending\n");
        exitStatus_ = 1;
        if (child_) {
            child_->Signal(SIGTERM);
            state_ = State::Ending;
            exitDeadline_ = clock_.Now() + ExitGrace;
        } else {
            Finish(1);
        }
    }
    if (state_ == State::Done)
        return exitStatus_;

    TimePoint now = clock_.Now();
    UpdateGrab(now);

    std::vector<pollfd> fds;
    for (const int fd : displayLost_ ? std::vector<int>{} : backend_.Fds())
        fds.push_back({fd, POLLIN, 0});
    const bool pollChild = child_ && childSocketOpen_;
    if (pollChild)
        fds.push_back(
            {child_->Socket(), static_cast<short>(POLLIN | (outbox_.empty() ? 0 : POLLOUT)), 0});
    fds.push_back({signalFd_, POLLIN, 0});
    fds.push_back({timerFd_, POLLIN, 0});
    if (checker_.Running())
        fds.push_back({checker_.Fd(), POLLIN, 0});
    LogindUnlock* logind = options_.logind.get();
    if (logind && logind->Connected())
        fds.push_back({logind->Fd(), logind->Events(), 0});
    ArmTimer(timerFd_, now, NextDeadline(now));
    if (::poll(fds.data(), fds.size(), maxWaitMs) < 0 && errno != EINTR)
        return std::nullopt;

    now = clock_.Now();
    std::uint64_t expirations;
    [[maybe_unused]] const ssize_t n = ::read(timerFd_, &expirations, sizeof expirations);
    ReadSignals(now);
    if (state_ == State::Running && checker_.Running())
        CollectCheck(now);
    if (state_ != State::Done && logind && logind->Process())
        EndLock(now);
    if (state_ != State::Done && pollChild && child_ && childSocketOpen_) {
        FlushOutbox(now);
        ReadChild(now, false);
    }
    if (state_ != State::Done)
        OnTimer(now);
    if (state_ == State::Done)
        return exitStatus_;
    return std::nullopt;
}

void Guard::UpdateGrab(TimePoint now) {
    if (displayLost_)
        return;
    if (backend_.Grabbed()) {
        ungrabbedSince_.reset();
        if (noticeShown_) {
            backend_.ShowNotice(false);
            noticeShown_ = false;
        }
        if (state_ == State::Locking) {
            state_ = State::Running;
            StartChild(now);
        }
        return;
    }
    if (!ungrabbedSince_)
        ungrabbedSince_ = now;
    if (!noticeShown_ && now - *ungrabbedSince_ >= NoticeDelay) {
        backend_.ShowNotice(true);
        noticeShown_ = true;
    }
}

TimePoint Guard::NextDeadline(TimePoint now) const {
    TimePoint next = now + 1h;
    if (state_ == State::Running && watch_)
        next = std::min(next, watch_->NextDeadline());
    if (state_ == State::Unlocking || state_ == State::Ending)
        next = std::min(next, exitDeadline_);
    if (state_ == State::GaveUp)
        next = std::min(next, backoff_.RetryAt());
    if (ungrabbedSince_ && !displayLost_) {
        next = std::min(next, nextGrabRetry_);
        if (!noticeShown_)
            next = std::min(next, *ungrabbedSince_ + NoticeDelay);
    }
    return next;
}

void Guard::OnTimer(TimePoint now) {
    if (state_ == State::Running && watch_) {
        if (watch_->Hung(now))
            ChildGone(now, "it stopped answering");
        else if (const auto seq = watch_->PingDue(now))
            ToChild(Ping{*seq});
    }
    if (state_ == State::GaveUp && backoff_.Due(now))
        RetryChild(now);
    if ((state_ == State::Unlocking || state_ == State::Ending) && now >= exitDeadline_) {
        child_.reset(); // killed and reaped
        Finish(exitStatus_);
        return;
    }
    if (ungrabbedSince_ && !displayLost_ && now >= nextGrabRetry_) {
        backend_.RetryGrab();
        nextGrabRetry_ = now + GrabRetryInterval;
    }
}

void Guard::ReadSignals(TimePoint now) {
    signalfd_siginfo info;
    while (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (info.ssi_signo == SIGCHLD) {
            int status = 0;
            if (!child_ || !child_->Reap(&status))
                continue;
            // What it said before it ended counts: an Unlock followed by its exit is no death.
            if (state_ == State::Running && childSocketOpen_)
                ReadChild(now, true);
            if (state_ == State::Running)
                ChildGone(now, DescribeWaitStatus(status));
            else
                Finish(exitStatus_); // Unlocking or Ending: the child has saved and gone
        } else if (EndsTheLock(static_cast<int>(info.ssi_signo))) {
            EndLock(now);
        } else {
            // What the guard raised itself (a SIGPIPE from a write to a display that went)
            // needs no word.
            const int signal = static_cast<int>(info.ssi_signo);
            const bool own = static_cast<pid_t>(info.ssi_pid) == ::getpid();
            if (!own &&
                std::find(signalsSaid_.begin(), signalsSaid_.end(), signal) == signalsSaid_.end()) {
                signalsSaid_.push_back(signal);
                std::fprintf(stderr,
                             "pelorix-lock: ignored signal %d (SIG%s) from pid %u; only the "
                             "password, SIGTERM or SIGINT end the lock\n",
                             signal, SignalName(signal).c_str(), info.ssi_pid);
            }
        }
        if (state_ == State::Done)
            return;
    }
}

void Guard::EndLock(TimePoint now) {
    if (state_ == State::Running && child_) {
        // The session's way out: the child ends as a signal-ended show does (it saves its
        // settings), then the lock goes.
        child_->Signal(SIGTERM);
        state_ = State::Ending;
        exitDeadline_ = now + ExitGrace;
    } else if (state_ == State::Locking || state_ == State::GaveUp) {
        Finish(0);
    }
}

void Guard::ReadChild(TimePoint now, bool all) {
    for (int i = 0; (all || i < PacketsPerPass) && child_ && childSocketOpen_; ++i) {
        auto received = ReceiveFromChild(child_->Socket(), false);
        if (received.status == ReceiveStatus::WouldBlock)
            return;
        if (received.status == ReceiveStatus::Closed) {
            childSocketOpen_ = false;
            if (state_ == State::Running && !all)
                ChildGone(now, "its channel closed");
            return;
        }
        if (received.status != ReceiveStatus::Message || state_ != State::Running) {
            if (received.message)
                Wipe(*received.message);
            continue;
        }
        switch (watch_->OnMessage(*received.message, now)) {
        case ChildWatch::Verdict::Ignore:
            break;
        case ChildWatch::Verdict::Present: {
            const Rect rect = ClampToFrame(std::get<FrameReady>(*received.message), frame_->Width(),
                                           frame_->Height());
            frameDoneOwed_ = true;
            if (rect.Empty() || backend_.Present(rect))
                OnFrameCopied();
            break;
        }
        case ChildWatch::Verdict::Unlock:
            OnUnlockRequest(now, std::get<Unlock>(*received.message));
            break;
        }
        Wipe(*received.message);
    }
}

void Guard::OnUnlockRequest(TimePoint now, const Unlock& request) {
    const UnlockDecider::Decision decision = decider_.OnRequest(now);
    if (!decision.check) {
        ToChild(decision.answer);
        return;
    }
    // The helper has its own copy of the text; the caller wipes this one.
    if (!checker_.Start(options_.check, TypedText(request)))
        ToChild(decider_.OnResult(CheckResult::Unchecked, now));
}

void Guard::CollectCheck(TimePoint now) {
    const std::optional<CheckResult> result = checker_.Collect();
    if (!result)
        return;
    const Verdict verdict = decider_.OnResult(*result, now);
    ToChild(verdict);
    if (verdict.outcome == static_cast<std::uint8_t>(Outcome::Accepted)) {
        state_ = State::Unlocking;
        exitDeadline_ = now + ExitGrace;
        exitStatus_ = 0;
    }
}

void Guard::StartChild(TimePoint now) {
    const FrameSize size = backend_.ShowMonitorSize();
    frame_ = SharedFrame::Create(size.width, size.height);
    child_ = frame_ ? ChildProcess::Start(options_.childProgram, options_.childArgs) : std::nullopt;
    if (!child_) {
        ChildGone(now, frame_ ? "it could not be started" : "no memory for its frame");
        return;
    }
    childSocketOpen_ = true;
    outbox_.clear();
    queuedMotions_ = 0;
    heldMotion_.reset();
    watch_.emplace(now);
    backend_.SetFrame(frame_.get());
    // Before the first frame: the child's prompt knows which password it asks for before it
    // can open.
    PasswordMode mode{};
    mode.login = options_.loginUser.empty() ? 0 : 1;
    options_.loginUser.copy(mode.user, sizeof mode.user - 1);
    ToChild(mode);
    SendFrame();
}

void Guard::SendFrame() {
    frameDoneOwed_ = false;
    ToChild(frame_->Describe(), frame_->Fd());
}

void Guard::ChildGone(TimePoint now, std::string why) {
    // A child still running (hung, or its channel closed) is killed here.
    if (child_ && child_->Pid() > 0)
        why += " (" + DescribeWaitStatus(child_->Kill()) + ")";
    child_.reset();
    childSocketOpen_ = false;
    outbox_.clear();
    queuedMotions_ = 0;
    heldMotion_.reset();
    watch_.reset();
    decider_.AskerGone();
    backend_.SetFrame(nullptr);
    frame_.reset();
    frameDoneOwed_ = false;
    if (deaths_.RecordDeath(now)) {
        // Said once per death, so a user (or a test) can tell why the show began again.
        std::fprintf(stderr, "pelorix-lock: the show's program ended (%s); starting it again\n",
                     why.c_str());
        StartChild(now);
        return;
    }
    GiveUp(now, why);
}

void Guard::GiveUp(TimePoint now, const std::string& why) {
    state_ = State::GaveUp;
    retryWait_ = backoff_.GiveUp(now);
    std::fprintf(stderr,
                 "pelorix-lock: the show's program ended %d times within a minute (last: %s); "
                 "the screen stays locked and it is tried again in %lld s\n",
                 MaxDeathsInWindow, why.c_str(), static_cast<long long>(retryWait_.count()));
    ShowGaveUpNotice();
}

void Guard::ShowGaveUpNotice() {
    const FrameSize size = backend_.ShowMonitorSize();
    noticeFrame_ = SharedFrame::Create(size.width, size.height);
    if (!noticeFrame_)
        return; // black it is; the line above said why
    if (!DrawNotice(*noticeFrame_, GaveUpNotice(retryWait_, ::getpid())))
        std::fprintf(stderr, "pelorix-lock: cannot load %s; the cover shows no notice\n",
                     NoticeFont);
    backend_.SetFrame(noticeFrame_.get());
    backend_.Present({0, 0, noticeFrame_->Width(), noticeFrame_->Height()});
}

void Guard::RetryChild(TimePoint now) {
    state_ = State::Running;
    backoff_.Retried(now);
    // The notice lives until the backend has been given another frame: the child's, or the
    // next notice when this child cannot even start.
    const std::unique_ptr<SharedFrame> notice = std::move(noticeFrame_);
    StartChild(now);
}

void Guard::Finish(int status) {
    child_.reset();
    if (!displayLost_)
        backend_.SetFrame(nullptr);
    frame_.reset();
    noticeFrame_.reset();
    backend_.Release();
    exitStatus_ = status;
    state_ = State::Done;
}

void Guard::ToChild(const GuardMessage& message, int passFd) {
    if (!child_ || !childSocketOpen_)
        return;
    if (IsMotion(message) && heldMotion_) {
        heldMotion_.reset(); // this one is newer
        ++droppedMotions_;
    } else if (!IsMotion(message)) {
        ReleaseHeldMotion(); // the held position came first
    }
    if (outbox_.empty() && Send(child_->Socket(), message, passFd) != SendResult::WouldBlock)
        return; // sent, or the channel failed (its end shows as EOF on reading)
    // The child reads slower than input comes: keep it, in order, for when it reads again.
    // Of pointer positions only the newest matters.
    if (IsMotion(message) && !outbox_.empty() && IsMotion(outbox_.back().message)) {
        outbox_.back().message = message;
        return;
    }
    // A child that reads nothing for long is hung and will be replaced; until then the
    // backlog stays bounded, and what does not fit is dropped (and counted).
    if (outbox_.size() >= MaxOutbox && IsInput(message) && !MakeRoomFor(message))
        return;
    Outgoing out{message, UniqueFd(passFd >= 0 ? ::fcntl(passFd, F_DUPFD_CLOEXEC, 0) : -1)};
    queuedMotions_ += IsMotion(message) ? 1 : 0;
    outbox_.push_back(std::move(out));
}

bool Guard::MakeRoomFor(const GuardMessage& message) {
    if (queuedMotions_ > 0) {
        // The pointer's way is worth least: of the positions held back only the newest stays,
        // and when it is the only one, the new message takes its place.
        std::size_t newest = outbox_.size();
        while (!IsMotion(outbox_[--newest].message)) {
        }
        std::deque<Outgoing> kept;
        for (std::size_t i = 0; i < outbox_.size(); ++i)
            if (i == newest ? queuedMotions_ > 1 : !IsMotion(outbox_[i].message))
                kept.push_back(std::move(outbox_[i]));
        droppedMotions_ += outbox_.size() - kept.size();
        queuedMotions_ = queuedMotions_ > 1 ? 1 : 0;
        outbox_.swap(kept);
        return true;
    }
    if (const auto* motion = std::get_if<Motion>(&message)) {
        // The newest position is never lost: it waits outside the queue for room.
        heldMotion_ = *motion;
        return false;
    }
    // Then the oldest key or button goes, so that what the user types after a flood is never
    // what is lost.
    const auto oldest = std::find_if(outbox_.begin(), outbox_.end(),
                                     [](const Outgoing& out) { return IsInput(out.message); });
    ++droppedKeys_;
    if (oldest == outbox_.end())
        return false;
    outbox_.erase(oldest);
    return true;
}

void Guard::ReleaseHeldMotion() {
    if (!heldMotion_ || outbox_.size() >= MaxOutbox)
        return;
    Outgoing out{*heldMotion_, UniqueFd()};
    heldMotion_.reset();
    ++queuedMotions_;
    outbox_.push_back(std::move(out));
}

void Guard::FlushOutbox(TimePoint now) {
    bool took = false;
    while (!outbox_.empty() && child_ && childSocketOpen_) {
        Outgoing& out = outbox_.front();
        const SendResult sent = Send(child_->Socket(), out.message, out.fd.get());
        if (sent == SendResult::WouldBlock)
            break;
        queuedMotions_ -= IsMotion(out.message) ? 1 : 0;
        outbox_.pop_front(); // sent, or the channel failed (its end shows as EOF on reading)
        took = took || sent == SendResult::Sent;
    }
    ReleaseHeldMotion();
    // One line a flood, once the child has caught up.
    if (outbox_.empty() && !heldMotion_ && (droppedKeys_ > 0 || droppedMotions_ > 0)) {
        std::fprintf(stderr,
                     "pelorix-lock: input came faster than the show took it; dropped %zu keys "
                     "or buttons and %zu pointer motions\n",
                     droppedKeys_, droppedMotions_);
        droppedKeys_ = droppedMotions_ = 0;
    }
    // A child working through a flood of held-back keys is busy, not hung, though the pings
    // queued behind those keys reach it late.
    if (took && watch_)
        watch_->OnChildTookQueued(now);
}

void Guard::OnInput(const GuardMessage& input) {
    if (state_ == State::Running && child_ && childSocketOpen_) {
        ToChild(input);
        return;
    }
    // Given up: a key after the wait brings the show back at once.
    if (state_ == State::GaveUp) {
        const auto* key = std::get_if<Key>(&input);
        const TimePoint now = clock_.Now();
        if (key && key->pressed && backoff_.Due(now))
            RetryChild(now);
    }
}

void Guard::OnFrameSizeChanged(FrameSize) {
    if (state_ == State::GaveUp) {
        ShowGaveUpNotice();
        return;
    }
    if (state_ != State::Running || !child_)
        return;
    const FrameSize size = backend_.ShowMonitorSize();
    auto frame = SharedFrame::Create(size.width, size.height);
    if (!frame)
        return; // the child keeps drawing into the old frame, clipped to the new size
    backend_.SetFrame(frame.get());
    frame_ = std::move(frame);
    SendFrame();
}

void Guard::OnFrameCopied() {
    if (frameDoneOwed_ && child_ && childSocketOpen_)
        ToChild(FrameDone{});
    frameDoneOwed_ = false;
}

} // namespace pelorix::lock
