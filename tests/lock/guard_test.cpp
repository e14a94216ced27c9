// The guard's loop without a display: a stand-in backend whose grab and input the test
// controls, a clock the test sets, and real child processes (the fake child, or programs
// that end at once).
#include "lock/guard.h"
#include "lock/shared_frame.h"
#include "lock/signals.h"
#include "lock/stored_password.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>
#include <sys/syscall.h>
#include <unistd.h>

using namespace pelorix::lock;

namespace {

class StandInBackend final : public Backend {
  public:
    std::vector<int> Fds() const override { return {}; }
    bool Dispatch(BackendListener& listener) override {
        for (const auto& input : pending)
            listener.OnInput(input);
        pending.clear();
        if (resized) {
            resized = false;
            listener.OnFrameSizeChanged(size);
        }
        return true;
    }
    bool Grabbed() const override { return grabAvailable && grabAsked; }
    void RetryGrab() override { grabAsked = true; }
    void ShowNotice(bool shown) override { notice = shown; }
    FrameSize ShowMonitorSize() const override { return size; }
    void SetFrame(const SharedFrame* f) override {
        frame = f;
        ++frameChanges;
    }
    bool Present(Rect) override {
        ++presents;
        return true;
    }
    void Release() override { released = true; }

    // Queues a press without a release. The keysym is the character's own code, so 'x' arrives as
    // 120.
    void Type(char c) {
        Key key{};
        key.pressed = 1;
        key.keysym = static_cast<std::uint32_t>(c);
        key.text[0] = c;
        pending.push_back(key);
    }

    // The show monitor; `resized` reports a change at the next Dispatch.
    FrameSize size{64, 48};
    bool resized = false;
    bool grabAvailable = true;
    // Starts true, so with grabAvailable a new backend holds the grab from the beginning and most
    // tests need not deal with it.
    bool grabAsked = true;
    bool notice = false;
    bool released = false;
    const SharedFrame* frame = nullptr;
    int frameChanges = 0;
    int presents = 0;
    std::vector<GuardMessage> pending;
};

class FakeClock final : public GuardClock {
  public:
    TimePoint Now() const override { return now; }
    void Advance(Clock::duration by) { now += by; }
    TimePoint now = TimePoint{} + 1000h;
};

// The share of a frame's pixels that are not black.
double LitShare(const SharedFrame& frame) {
    std::size_t lit = 0;
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width(); ++x)
            lit += (frame.Pixels()[y * (frame.Stride() / 4) + x] & 0xffffff) != 0;
    return static_cast<double>(lit) / (frame.Width() * frame.Height());
}

} // namespace

class GuardTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void noChildBeforeTheGrabAndANoticeAfterTwoSeconds();
    void unlockEndsTheLockWithZero();
    void aFloodIsBoundedAndTheNewestInputGetsThrough();
    void aCrashedChildIsReplacedAndTheScreenGoesBlack();
    void aHungChildIsKilledAndReplaced();
    void junkAndUnlockBeforeHelloUnlockNothing();
    void theGuardChecksTheTextAndKeepsTheDelay();
    void aSlowCheckKeepsTheLoopGoing();
    void noCheckNoUnlock();
    void fiveDeathsInAMinuteShowTheWaysBackAndRetry();
    void aKeyAfterTheWaitRetriesAtOnce();
    void theNoticeFollowsTheMonitorsSize();
    void sigtermReachesTheChildAndEndsWithZero();
    void sigtermWhileGivenUpEndsAtOnce();
    void otherSignalsNeverUnlock_data();
    void otherSignalsNeverUnlock();
    void theChildStartsWithCleanSignals();

  private:
    // Steps the guard until `done` or the time is up; the guard's exit status if it ended.
    std::optional<int> StepUntil(Guard& guard, const std::function<bool()>& done, int ms);
    QStringList ChildLog() const;
    GuardOptions FakeChild(QStringList args, const std::string& record = "") const;
    // Waits until the current child has had its first frame presented.
    bool UntilFrames(Guard& guard, int frames);

    std::unique_ptr<QTemporaryDir> dir_;
    FakeClock clock_;
};

void GuardTest::initTestCase() {
    sigset_t blocked;
    QCOMPARE(pthread_sigmask(SIG_BLOCK, nullptr, &blocked), 0);
    QVERIFY(sigismember(&blocked, SIGCHLD) && sigismember(&blocked, SIGHUP));
}

void GuardTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    clock_.now = TimePoint{} + 1000h;
}

bool GuardTest::UntilFrames(Guard& guard, int frames) {
    StepUntil(
        guard, [&] { return ChildLog().filter("frame ").size() >= frames; }, 5000);
    return ChildLog().filter("frame ").size() == frames;
}

// The condition is tested before each step, so one that already holds costs no step. An empty
// result means either that the condition came true or that the time ran out, so callers check the
// condition again afterwards. A condition that is always false runs the guard for the whole time
// or until it ends.
std::optional<int> GuardTest::StepUntil(Guard& guard, const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        if (const auto status = guard.Step(20))
            return status;
    return std::nullopt;
}

// Gives an empty list while there is no log yet, so tests can poll it before the child has
// started.
QStringList GuardTest::ChildLog() const {
    QFile file(dir_->filePath("child.log"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

GuardOptions GuardTest::FakeChild(QStringList args, const std::string& record) const {
    GuardOptions options;
    options.check = [password = StoredPassword::FromRecord(record)](auto typed) {
        return password.Matches(typed) ? CheckResult::Right : CheckResult::Wrong;
    };
    options.childProgram = LOCK_FAKE_CHILD;
    options.childArgs.push_back("--log=" + dir_->filePath("child.log").toStdString());
    for (const auto& arg : args)
        options.childArgs.push_back(arg.toStdString());
    return options;
}

void GuardTest::noChildBeforeTheGrabAndANoticeAfterTwoSeconds() {
    StandInBackend backend;
    backend.grabAvailable = false;
    Guard guard(backend, FakeChild({}), clock_);
    QCOMPARE(guard.Step(0), std::nullopt);
    clock_.Advance(1999ms);
    QCOMPARE(guard.Step(0), std::nullopt); // a grab retry now; the next one 75 ms later
    QVERIFY(!backend.notice);
    clock_.Advance(1ms);
    QCOMPARE(guard.Step(0), std::nullopt);
    QVERIFY(backend.notice);
    QCOMPARE(guard.CurrentState(), Guard::State::Locking);
    QCOMPARE(guard.ChildPid(), -1);
    QVERIFY(ChildLog().isEmpty());

    // The other program lets go: the next retry, 75 ms after the last, takes the grab and the
    // child starts.
    backend.grabAvailable = true;
    backend.grabAsked = false;
    clock_.Advance(73ms);
    QCOMPARE(guard.Step(0), std::nullopt);
    QCOMPARE(guard.ChildPid(), -1);
    clock_.Advance(1ms);
    QCOMPARE(guard.Step(0), std::nullopt);
    QCOMPARE(guard.Step(0), std::nullopt);
    QVERIFY(guard.ChildPid() > 0);
    QVERIFY(!backend.notice);
    QCOMPARE(guard.CurrentState(), Guard::State::Running);
}

void GuardTest::unlockEndsTheLockWithZero() {
    StandInBackend backend;
    Guard guard(backend, FakeChild({"--unlock-key=u"}), clock_);
    QVERIFY(UntilFrames(guard, 1));
    QVERIFY(backend.frame != nullptr);
    QVERIFY(backend.presents > 0);
    backend.Type('x');
    backend.Type('u');
    // The guard gives a child that unlocked ExitGrace on its clock to exit; this one exits
    // at once, and the guard ends with 0 when it has.
    const auto status = StepUntil(
        guard, [] { return false; }, 12000);
    QVERIFY2(status == std::optional<int>(0),
             qPrintable(QString("status %1; child: %2")
                            .arg(status ? QString::number(*status) : QString("none"))
                            .arg(ChildLog().join(" | "))));
    QVERIFY(backend.released);
    QCOMPARE(ChildLog().filter("start ").size(), 1); // its exit after Unlock is no death
    // Before its first frame the child learnt which password the prompt asks for.
    const QStringList log = ChildLog();
    QVERIFY(log.indexOf("mode own ") >= 0);
    QVERIFY2(log.indexOf("mode own ") < log.indexOf(QRegularExpression("configure .*")),
             qPrintable(log.join(" | ")));
    QVERIFY(ChildLog().filter(QRegularExpression("^key 120 \\[x\\]")).size() == 1);
}

void GuardTest::aFloodIsBoundedAndTheNewestInputGetsThrough() {
    StandInBackend backend;
    Guard guard(backend, FakeChild({}), clock_);
    QVERIFY(UntilFrames(guard, 1));
    // Far more than the socket and the outbox hold, all in one pass of the loop, motions
    // among them, then a last key and a last position.
    constexpr int Keys = 20000;
    for (int i = 0; i < Keys; ++i) {
        backend.Type(static_cast<char>('a' + i % 26));
        backend.pending.push_back(Motion{i, i});
    }
    backend.Type('Z');
    backend.pending.push_back(Motion{-5, -7});
    auto logBytes = [&] {
        QFile file(dir_->filePath("child.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    StepUntil(
        guard, [&] { return logBytes().contains("motion -5 -7"); }, 20000);
    const QStringList log = ChildLog();
    QVERIFY(log.contains("motion -5 -7"));
    const QStringList presses = log.filter(QRegularExpression("^key .* press"));
    // What reached the child is bounded by the outbox (and what the socket took), and it is
    // a run from the start of the flood, in order, and the last keys of the flood.
    QVERIFY2(presses.size() < Keys / 4, qPrintable(QString::number(presses.size())));
    QVERIFY2(presses.size() >= 100, qPrintable(QString::number(presses.size())));
    for (int i = 0; i < 100; ++i)
        QVERIFY2(presses[i].startsWith(QString("key %1 ").arg(int('a' + i % 26))),
                 qPrintable(presses[i]));
    for (int back = 1; back <= 100; ++back) {
        const int typed = Keys - back; // the flood's index of the key that many before 'Z'
        const QString& got = presses[presses.size() - 1 - back];
        QVERIFY2(got.startsWith(QString("key %1 ").arg(int('a' + typed % 26))), qPrintable(got));
    }
    QVERIFY2(presses.last().startsWith("key 90 [Z]"), qPrintable(presses.last()));
    // Of the 20001 positions few are passed on: they were merged or dropped before any key.
    QVERIFY2(log.filter("motion ").size() < Keys / 10,
             qPrintable(QString::number(log.filter("motion ").size())));
    QCOMPARE(guard.DroppedInput(), std::size_t(0)); // counted, said and reset once caught up
    QCOMPARE(guard.CurrentState(), Guard::State::Running);
}

void GuardTest::aCrashedChildIsReplacedAndTheScreenGoesBlack() {
    StandInBackend backend;
    Guard guard(backend, FakeChild({"--segv-key=s", "--abort-key=a"}), clock_);
    QVERIFY(UntilFrames(guard, 1));
    const pid_t first = guard.ChildPid();
    const int changes = backend.frameChanges;
    backend.Type('s');
    QVERIFY(UntilFrames(guard, 2));
    QVERIFY(guard.ChildPid() != first);
    // Black (no frame) between the death and the new child's frame.
    QCOMPARE(backend.frameChanges, changes + 2);
    QCOMPARE(guard.CurrentState(), Guard::State::Running);
    QVERIFY(!backend.released);

    ::kill(guard.ChildPid(), SIGKILL);
    QVERIFY(UntilFrames(guard, 3));
    backend.Type('a');
    QVERIFY(UntilFrames(guard, 4));
    QCOMPARE(guard.CurrentState(), Guard::State::Running);
}

void GuardTest::aHungChildIsKilledAndReplaced() {
    StandInBackend backend;
    Guard guard(backend, FakeChild({"--hang-key=h"}), clock_);
    QVERIFY(UntilFrames(guard, 1));
    // Pings, answered, until the child hangs.
    for (int i = 0; i < 4; ++i) {
        clock_.Advance(PingInterval);
        StepUntil(
            guard, [] { return false; }, 100);
    }
    const pid_t hung = guard.ChildPid();
    backend.Type('h');
    StepUntil(
        guard, [&] { return ChildLog().contains("hang"); }, 5000);
    QVERIFY(ChildLog().contains("hang"));
    // The last answer came for the ping sent at the current time: hung PingTimeout later.
    clock_.Advance(PingTimeout - 1ms);
    StepUntil(
        guard, [] { return false; }, 100);
    QCOMPARE(guard.ChildPid(), hung);
    clock_.Advance(1ms);
    StepUntil(
        guard, [&] { return guard.ChildPid() != hung; }, 2000);
    QVERIFY(guard.ChildPid() != hung);
    QCOMPARE(::kill(hung, 0), -1); // killed and reaped
    QCOMPARE(guard.CurrentState(), Guard::State::Running);
}

void GuardTest::junkAndUnlockBeforeHelloUnlockNothing() {
    StandInBackend backend;
    {
        Guard guard(backend, FakeChild({"--junk", "--exit-key=e"}), clock_);
        QVERIFY(UntilFrames(guard, 1));
        QCOMPARE(StepUntil(
                     guard, [] { return false; }, 300),
                 std::nullopt);
        QCOMPARE(guard.CurrentState(), Guard::State::Running);
        // An exit with status 0 without Unlock is a death like any other.
        const pid_t first = guard.ChildPid();
        backend.Type('e');
        StepUntil(
            guard, [&] { return guard.ChildPid() != first && guard.ChildPid() > 0; }, 5000);
        QVERIFY(guard.ChildPid() != first);
        QCOMPARE(guard.CurrentState(), Guard::State::Running);
    }
    QFile::remove(dir_->filePath("child.log"));
    {
        // A child that never says Hello gets no check, though it sends a proper Unlock with
        // the right (empty) text.
        Guard guard(backend, FakeChild({"--no-hello", "--unlock-key=u"}), clock_);
        StepUntil(
            guard, [&] { return ChildLog().filter("start ").size() == 1; }, 5000);
        const pid_t first = guard.ChildPid();
        backend.Type('u');
        StepUntil(
            guard, [&] { return ChildLog().filter("unlock").size() == 1; }, 5000);
        QCOMPARE(ChildLog().filter("unlock").size(), 1);
        QCOMPARE(StepUntil(
                     guard, [] { return false; }, 500),
                 std::nullopt);
        QCOMPARE(ChildLog().filter("verdict").size(), 0);
        QCOMPARE(guard.ChildPid(), first);
        QCOMPARE(guard.CurrentState(), Guard::State::Running);
    }
}

// Verdicts the fake child logged, as "OUTCOME RETRY_MS".
static QStringList Verdicts(const QStringList& log) {
    QStringList verdicts;
    for (const QString& line : log.filter(QRegularExpression("^verdict ")))
        verdicts << line.section(' ', 1, 2);
    return verdicts;
}

void GuardTest::theGuardChecksTheTextAndKeepsTheDelay() {
    // The record of "right" in one round: the test is about the decisions, not the rounds.
    const std::string record = "pbkdf2-sha256$1$000102030405060708090a0b0c0d0e0f$"
                               "2a69675c9b840165c6c039926f2773ebdbebb88aadd627d1cb408c3d95c875be";
    StandInBackend backend;
    // Two children in a row: the second knows nothing of the first's wrong password.
    Guard guard(backend, FakeChild({"--unlock-key=u", "--exit-key=e", "--password=wrong"}, record),
                clock_);
    StepUntil(
        guard, [&] { return ChildLog().filter("frame ").size() == 1; }, 5000);
    backend.Type('u');
    StepUntil(
        guard, [&] { return Verdicts(ChildLog()).size() == 1; }, 5000);
    QCOMPARE(Verdicts(ChildLog()), QStringList({"wrong 1000"}));
    // At once again: not checked, the delay runs.
    backend.Type('u');
    StepUntil(
        guard, [&] { return Verdicts(ChildLog()).size() == 2; }, 5000);
    const QStringList second = Verdicts(ChildLog());
    QCOMPARE(second.size(), 2);
    QVERIFY2(second[1].startsWith("too-early ") && second[1].section(' ', 1).toInt() > 500 &&
                 second[1].section(' ', 1).toInt() <= 1000,
             qPrintable(second.join(", ")));
    // A new child does not reset the delay.
    const pid_t first = guard.ChildPid();
    backend.Type('e');
    StepUntil(
        guard, [&] { return ChildLog().filter("frame ").size() == 2; }, 5000);
    QVERIFY(guard.ChildPid() != first);
    backend.Type('u');
    StepUntil(
        guard, [&] { return Verdicts(ChildLog()).size() == 3; }, 5000);
    QVERIFY2(Verdicts(ChildLog()).value(2).startsWith("too-early "),
             qPrintable(Verdicts(ChildLog()).join(", ")));
    // Once the guard's clock has passed the second, the text is checked again: wrong, and the
    // next delay is twice as long.
    clock_.Advance(1000ms);
    backend.Type('u');
    StepUntil(
        guard, [&] { return Verdicts(ChildLog()).size() == 4; }, 5000);
    QCOMPARE(Verdicts(ChildLog()).value(3), QStringLiteral("wrong 2000"));
    QCOMPARE(guard.CurrentState(), Guard::State::Running);
    QVERIFY(!backend.released);
}

void GuardTest::aSlowCheckKeepsTheLoopGoing() {
    StandInBackend backend;
    GuardOptions options = FakeChild({"--unlock-key=u", "--password=slow"});
    options.check = [](std::span<const std::byte> typed) {
        ::sleep(2);
        return std::string_view(reinterpret_cast<const char*>(typed.data()), typed.size()) == "slow"
                   ? CheckResult::Right
                   : CheckResult::Wrong;
    };
    Guard guard(backend, std::move(options), clock_);
    StepUntil(
        guard, [&] { return ChildLog().filter("frame ").size() == 1; }, 5000);
    backend.Type('u');
    StepUntil(
        guard, [&] { return ChildLog().filter("unlock").size() == 1; }, 5000);
    // Keys still reach the child while the check runs.
    backend.Type('k');
    StepUntil(
        guard, [&] { return ChildLog().filter(QRegularExpression("^key 107 ")).size() == 1; },
        1500);
    QCOMPARE(ChildLog().filter(QRegularExpression("^key 107 ")).size(), 1);
    QCOMPARE(Verdicts(ChildLog()).size(), 0);
    QCOMPARE(guard.CurrentState(), Guard::State::Running);
    const auto status = StepUntil(
        guard, [] { return false; }, 12000);
    QCOMPARE(status, std::optional<int>(0));
    QCOMPARE(Verdicts(ChildLog()), QStringList({"accepted 0"}));
}

void GuardTest::noCheckNoUnlock() {
    StandInBackend backend;
    GuardOptions options = FakeChild({"--unlock-key=u"});
    options.check = nullptr; // as for a guard that could read no record
    options.loginUser = "alice";
    Guard guard(backend, std::move(options), clock_);
    StepUntil(
        guard, [&] { return ChildLog().filter("frame ").size() == 1; }, 5000);
    QVERIFY(ChildLog().contains("mode login alice"));
    backend.Type('u');
    StepUntil(
        guard, [&] { return Verdicts(ChildLog()).size() == 1; }, 5000);
    QCOMPARE(Verdicts(ChildLog()), QStringList({"unchecked 0"}));
    QCOMPARE(guard.CurrentState(), Guard::State::Running);
}

void GuardTest::fiveDeathsInAMinuteShowTheWaysBackAndRetry() {
    StandInBackend backend;
    GuardOptions options;
    options.childProgram = "/bin/false";
    Guard guard(backend, std::move(options), clock_);
    StepUntil(
        guard, [&] { return guard.CurrentState() == Guard::State::GaveUp; }, 5000);
    QCOMPARE(guard.CurrentState(), Guard::State::GaveUp);
    QVERIFY(!backend.released);
    QCOMPARE(guard.ChildPid(), -1);
    // The notice is the frame on the cover: text on black.
    QVERIFY(backend.frame != nullptr);
    const double lit = LitShare(*backend.frame);
    QVERIFY2(lit > 0.01 && lit < 0.6, qPrintable(QString::number(lit)));

    // Each give-up waits twice as long as the one before, up to five minutes; each retry is one
    // new child, which (dying again within the minute) gives up again.
    const std::chrono::seconds waits[] = {10s, 20s, 40s, 80s, 160s, 300s, 300s};
    for (const auto wait : waits) {
        QCOMPARE(guard.CurrentState(), Guard::State::GaveUp);
        QVERIFY(guard.RetryAt() - clock_.now == wait);
        clock_.Advance(wait - 1ms);
        QCOMPARE(StepUntil(
                     guard, [] { return false; }, 50),
                 std::nullopt);
        QCOMPARE(guard.CurrentState(), Guard::State::GaveUp);
        const int changes = backend.frameChanges;
        clock_.Advance(1ms);
        // Dying at once within the same minute (the clock stands still), the new child brings
        // the next give-up.
        StepUntil(
            guard,
            [&] {
                return backend.frameChanges > changes + 1 &&
                       guard.CurrentState() == Guard::State::GaveUp;
            },
            5000);
        QVERIFY(backend.frameChanges > changes + 1); // the child's frame, then the notice again
    }
}

void GuardTest::aKeyAfterTheWaitRetriesAtOnce() {
    StandInBackend backend;
    Guard guard(backend, FakeChild({"--segv-key=s"}), clock_);
    for (int death = 1; death <= MaxDeathsInWindow; ++death) {
        QVERIFY(UntilFrames(guard, death));
        backend.Type('s');
        clock_.Advance(1s);
    }
    StepUntil(
        guard, [&] { return guard.CurrentState() == Guard::State::GaveUp; }, 5000);
    QCOMPARE(guard.CurrentState(), Guard::State::GaveUp);
    // Keys before the wait has passed change nothing.
    QVERIFY(guard.RetryAt() - clock_.now == FirstRetryWait);
    clock_.now = guard.RetryAt() - 1ms;
    backend.Type('k');
    QCOMPARE(StepUntil(
                 guard, [] { return false; }, 100),
             std::nullopt);
    QCOMPARE(guard.CurrentState(), Guard::State::GaveUp);
    // After it, the show is back and draws; its keys reach it.
    clock_.now = guard.RetryAt();
    backend.Type('k');
    QVERIFY(UntilFrames(guard, MaxDeathsInWindow + 1));
    QCOMPARE(guard.CurrentState(), Guard::State::Running);
    backend.Type('q');
    StepUntil(
        guard, [&] { return ChildLog().filter("key 113 [q]").size() == 1; }, 5000);
    QCOMPARE(ChildLog().filter("key 113 [q]").size(), 1);
    QVERIFY(!backend.released);
}

void GuardTest::theNoticeFollowsTheMonitorsSize() {
    StandInBackend backend;
    GuardOptions options;
    options.childProgram = "/bin/false";
    Guard guard(backend, std::move(options), clock_);
    StepUntil(
        guard, [&] { return guard.CurrentState() == Guard::State::GaveUp; }, 5000);
    QCOMPARE(guard.CurrentState(), Guard::State::GaveUp);
    backend.size = {320, 200};
    backend.resized = true;
    StepUntil(
        guard, [&] { return backend.frame && backend.frame->Width() == 320; }, 1000);
    QVERIFY(backend.frame);
    QCOMPARE(backend.frame->Width(), 320);
    QCOMPARE(backend.frame->Height(), 200);
    const double lit = LitShare(*backend.frame);
    QVERIFY2(lit > 0.01 && lit < 0.5, qPrintable(QString::number(lit)));
    QCOMPARE(guard.CurrentState(), Guard::State::GaveUp);
}

void GuardTest::sigtermReachesTheChildAndEndsWithZero() {
    StandInBackend backend;
    Guard guard(backend, FakeChild({}), clock_);
    QVERIFY(UntilFrames(guard, 1));
    ::raise(SIGTERM);
    const auto status = StepUntil(
        guard, [] { return false; }, 5000);
    QCOMPARE(status, std::optional<int>(0));
    QCOMPARE(ChildLog().filter("term").size(), 1);
    QVERIFY(backend.released);
}

void GuardTest::sigtermWhileGivenUpEndsAtOnce() {
    StandInBackend backend;
    GuardOptions options;
    options.childProgram = "/nonexistent/pelorix";
    Guard guard(backend, std::move(options), clock_);
    StepUntil(
        guard, [&] { return guard.CurrentState() == Guard::State::GaveUp; }, 5000);
    QCOMPARE(guard.CurrentState(), Guard::State::GaveUp);
    ::raise(SIGINT);
    QCOMPARE(StepUntil(
                 guard, [] { return false; }, 1000),
             std::optional<int>(0));
    QVERIFY(backend.released);
}

void GuardTest::otherSignalsNeverUnlock_data() {
    QTest::addColumn<int>("signal");
    for (const int signal : {SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM,
                             SIGPROF, SIGXCPU, SIGXFSZ, SIGTRAP, SIGSYS,  SIGTSTP, SIGTTIN,
                             SIGIO,   SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT})
        QTest::newRow(sigabbrev_np(signal)) << signal;
    QTest::newRow("RTMIN+2") << SIGRTMIN + 2;
    QTest::newRow("RTMAX") << SIGRTMAX;
}

void GuardTest::otherSignalsNeverUnlock() {
    QFETCH(int, signal);
    StandInBackend backend;
    Guard guard(backend, FakeChild({"--unlock-key=u"}), clock_);
    QVERIFY(UntilFrames(guard, 1));
    const pid_t child = guard.ChildPid();
    // Twice: the second must find the guard as the first left it.
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(::kill(::getpid(), signal), 0);
        QCOMPARE(StepUntil(
                     guard, [] { return false; }, 100),
                 std::nullopt);
    }
    QCOMPARE(guard.CurrentState(), Guard::State::Running);
    QCOMPARE(guard.ChildPid(), child);
    QVERIFY(!backend.released);
    QCOMPARE(ChildLog().filter("term").size(), 0);
    backend.Type('u');
    QCOMPARE(StepUntil(
                 guard, [] { return false; }, 10000),
             std::optional<int>(0));
    QVERIFY(backend.released);
}

void GuardTest::theChildStartsWithCleanSignals() {
    // What the guard ignores or holds back (all of its signals) must not be the show's.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    QCOMPARE(sigaction(SIGUSR1, &ignore, &before), 0);
    // Also one of the two real-time signals glibc keeps for itself (as a test run's parent
    // may leave them), set through the kernel's own call since glibc refuses it.
    struct KernelSigaction {
        void (*handler)(int);
        unsigned long flags;
        void (*restorer)();
        unsigned long mask;
    } kernelIgnore{SIG_IGN, 0, nullptr, 0}, kernelBefore{};
    QCOMPARE(syscall(SYS_rt_sigaction, 32, &kernelIgnore, &kernelBefore, sizeof kernelIgnore.mask),
             0L);
    StandInBackend backend;
    Guard guard(backend, FakeChild({}), clock_);
    QVERIFY(UntilFrames(guard, 1));
    sigaction(SIGUSR1, &before, nullptr);
    syscall(SYS_rt_sigaction, 32, &kernelBefore, nullptr, sizeof kernelBefore.mask);
    const QStringList start = ChildLog().filter("start ");
    QCOMPARE(start.size(), 1);
    QVERIFY2(start[0].contains(" blocked=0000000000000000"), qPrintable(start[0]));
    QVERIFY2(start[0].contains(" ignored=0000000000000000"), qPrintable(start[0]));
}

// As main does, before anything else: every signal waits for the guard's signalfd, in every
// thread. A thread that did not hold them back (the test library's watchdog) could take a
// SIGCHLD meant for the guard and drop it.
int main(int argc, char** argv) {
    const sigset_t blocked = GuardSignals();
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    QCoreApplication app(argc, argv);
    GuardTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "guard_test.moc"
