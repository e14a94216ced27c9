// The guard's loop without a display: a stand-in backend whose grab and input the test
// controls, and real child processes (the fake child, or programs that end at once).
#include "lock/guard.h"
#include "lock/stored_password.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>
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
        return true;
    }
    bool Grabbed() const override { return grabAvailable && grabAsked; }
    void RetryGrab() override { grabAsked = true; }
    void ShowNotice(bool shown) override { notice = shown; }
    FrameSize ShowMonitorSize() const override { return {64, 48}; }
    void SetFrame(const SharedFrame* f) override {
        frame = f;
        ++frameChanges;
    }
    bool Present(Rect) override {
        ++presents;
        return true;
    }
    void Release() override { released = true; }

    void Type(char c) {
        Key key{};
        key.pressed = 1;
        key.keysym = static_cast<std::uint32_t>(c);
        key.text[0] = c;
        pending.push_back(key);
    }

    bool grabAvailable = true;
    bool grabAsked = true;
    bool notice = false;
    bool released = false;
    const SharedFrame* frame = nullptr;
    int frameChanges = 0;
    int presents = 0;
    std::vector<GuardMessage> pending;
};

} // namespace

class GuardTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void noChildBeforeTheGrabAndANoticeAfterTwoSeconds();
    void unlockEndsTheLockWithZero();
    void aFloodOfKeysArrivesWholeAndInOrder();
    void aCrashedChildIsReplacedAndTheScreenGoesBlack();
    void aHungChildIsKilledAndReplaced();
    void junkAndUnlockBeforeHelloUnlockNothing();
    void theGuardChecksTheTextAndKeepsTheDelay();
    void aSlowCheckKeepsTheLoopGoing();
    void noCheckNoUnlock();
    void fiveDeathsInAMinuteStayLocked();
    void sigtermReachesTheChildAndEndsWithZero();
    void sigtermWhileGivenUpEndsAtOnce();

  private:
    // Steps the guard until `done` or the time is up; the guard's exit status if it ended.
    std::optional<int> StepUntil(Guard& guard, const std::function<bool()>& done, int ms);
    QStringList ChildLog() const;
    GuardOptions FakeChild(QStringList args, const std::string& record = "") const;

    std::unique_ptr<QTemporaryDir> dir_;
};

void GuardTest::initTestCase() {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGCHLD);
    QCOMPARE(sigprocmask(SIG_BLOCK, &blocked, nullptr), 0);
}

void GuardTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
}

std::optional<int> GuardTest::StepUntil(Guard& guard, const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        if (const auto status = guard.Step(20))
            return status;
    return std::nullopt;
}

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
    Guard guard(backend, FakeChild({}));
    StepUntil(
        guard, [&] { return backend.notice; }, 1500);
    QVERIFY(!backend.notice);
    StepUntil(
        guard, [&] { return backend.notice; }, 1500);
    QVERIFY(backend.notice);
    QCOMPARE(guard.CurrentState(), Guard::State::Locking);
    QCOMPARE(guard.ChildPid(), -1);
    QVERIFY(ChildLog().isEmpty());

    // The other program lets go: the next retry takes the grab and the child starts.
    backend.grabAvailable = true;
    backend.grabAsked = false;
    QElapsedTimer sinceRelease;
    sinceRelease.start();
    StepUntil(
        guard, [&] { return guard.ChildPid() > 0; }, 2000);
    QVERIFY(guard.ChildPid() > 0);
    QVERIFY2(sinceRelease.elapsed() < 500, qPrintable(QString::number(sinceRelease.elapsed())));
    QVERIFY(!backend.notice);
    QCOMPARE(guard.CurrentState(), Guard::State::Running);
}

void GuardTest::unlockEndsTheLockWithZero() {
    StandInBackend backend;
    Guard guard(backend, FakeChild({"--unlock-key=u"}));
    StepUntil(
        guard, [&] { return ChildLog().filter("frame ").size() == 1; }, 5000);
    QCOMPARE(ChildLog().filter("frame ").size(), 1);
    QVERIFY(backend.frame != nullptr);
    QVERIFY(backend.presents > 0);
    backend.Type('x');
    backend.Type('u');
    // The guard gives a child that unlocked up to 5 s to exit before it kills it, and ends
    // with 0 either way; a slow exit (a loaded machine, a sanitizer's exit checks) must not
    // count as a guard that does not end.
    QElapsedTimer took;
    took.start();
    const auto status = StepUntil(
        guard, [] { return false; }, 12000);
    QVERIFY2(status == std::optional<int>(0),
             qPrintable(QString("status %1 after %2 ms; child: %3")
                            .arg(status ? QString::number(*status) : QString("none"))
                            .arg(took.elapsed())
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

void GuardTest::aFloodOfKeysArrivesWholeAndInOrder() {
    StandInBackend backend;
    Guard guard(backend, FakeChild({}));
    StepUntil(
        guard, [&] { return ChildLog().filter("frame ").size() == 1; }, 5000);
    // Far more than the socket holds, all in one pass of the loop, motions among them.
    constexpr int Keys = 20000;
    for (int i = 0; i < Keys; ++i) {
        backend.Type(static_cast<char>('a' + i % 26));
        backend.pending.push_back(Motion{i, i});
    }
    auto presses = [&] { return ChildLog().filter(QRegularExpression("^key .* press")); };
    // Splitting and matching the whole log after every pass costs more than the flood itself in
    // a sanitizer build. Counting the word in its bytes is cheap, and never below the presses.
    auto pressWords = [&] {
        QFile file(dir_->filePath("child.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().count("press") : 0;
    };
    StepUntil(
        guard, [&] { return pressWords() >= Keys && presses().size() >= Keys; }, 20000);
    const QStringList got = presses();
    QCOMPARE(got.size(), Keys);
    for (int i = 0; i < Keys; i += 997)
        QVERIFY2(got[i].startsWith(QString("key %1 ").arg(int('a' + i % 26))), qPrintable(got[i]));
    // The newest position is never lost.
    StepUntil(
        guard, [&] { return ChildLog().contains("motion 19999 19999"); }, 5000);
    QVERIFY(ChildLog().contains("motion 19999 19999"));
    QCOMPARE(guard.CurrentState(), Guard::State::Running);
}

void GuardTest::aCrashedChildIsReplacedAndTheScreenGoesBlack() {
    StandInBackend backend;
    Guard guard(backend, FakeChild({"--segv-key=s", "--abort-key=a"}));
    StepUntil(
        guard, [&] { return ChildLog().filter("frame ").size() == 1; }, 5000);
    const pid_t first = guard.ChildPid();
    const int changes = backend.frameChanges;
    backend.Type('s');
    StepUntil(
        guard, [&] { return ChildLog().filter("frame ").size() == 2; }, 5000);
    QCOMPARE(ChildLog().filter("frame ").size(), 2);
    QVERIFY(guard.ChildPid() != first);
    // Black (no frame) between the death and the new child's frame.
    QCOMPARE(backend.frameChanges, changes + 2);
    QCOMPARE(guard.CurrentState(), Guard::State::Running);
    QVERIFY(!backend.released);

    ::kill(guard.ChildPid(), SIGKILL);
    StepUntil(
        guard, [&] { return ChildLog().filter("frame ").size() == 3; }, 5000);
    backend.Type('a');
    StepUntil(
        guard, [&] { return ChildLog().filter("frame ").size() == 4; }, 5000);
    QCOMPARE(ChildLog().filter("frame ").size(), 4);
    QCOMPARE(guard.CurrentState(), Guard::State::Running);
}

void GuardTest::aHungChildIsKilledAndReplaced() {
    StandInBackend backend;
    Guard guard(backend, FakeChild({"--hang-key=h"}));
    StepUntil(
        guard, [&] { return ChildLog().filter("frame ").size() == 1; }, 5000);
    const pid_t hung = guard.ChildPid();
    backend.Type('h');
    QElapsedTimer timer;
    timer.start();
    StepUntil(
        guard, [&] { return guard.ChildPid() != hung; }, 6000);
    QVERIFY(guard.ChildPid() != hung);
    QVERIFY2(timer.elapsed() >= 2000, "a child is hung only after it missed pings for 3 s");
    QCOMPARE(::kill(hung, 0), -1); // killed and reaped
}

void GuardTest::junkAndUnlockBeforeHelloUnlockNothing() {
    StandInBackend backend;
    {
        Guard guard(backend, FakeChild({"--junk", "--exit-key=e"}));
        StepUntil(
            guard, [&] { return ChildLog().filter("frame ").size() == 1; }, 5000);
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
        Guard guard(backend, FakeChild({"--no-hello", "--unlock-key=u"}));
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
    Guard guard(backend, FakeChild({"--unlock-key=u", "--exit-key=e", "--password=wrong"}, record));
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
    Guard guard(backend, options);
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
    Guard guard(backend, options);
    StepUntil(
        guard, [&] { return ChildLog().filter("frame ").size() == 1; }, 5000);
    QVERIFY(ChildLog().contains("mode login alice"));
    backend.Type('u');
    StepUntil(
        guard, [&] { return Verdicts(ChildLog()).size() == 1; }, 5000);
    QCOMPARE(Verdicts(ChildLog()), QStringList({"unchecked 0"}));
    QCOMPARE(guard.CurrentState(), Guard::State::Running);
}

void GuardTest::fiveDeathsInAMinuteStayLocked() {
    StandInBackend backend;
    GuardOptions options;
    options.childProgram = "/bin/false";
    Guard guard(backend, options);
    StepUntil(
        guard, [&] { return guard.CurrentState() == Guard::State::GaveUp; }, 5000);
    QCOMPARE(guard.CurrentState(), Guard::State::GaveUp);
    QCOMPARE(backend.frame, nullptr);
    QVERIFY(!backend.released);
    // It stays so; only a signal ends it.
    QCOMPARE(StepUntil(
                 guard, [] { return false; }, 300),
             std::nullopt);
    QCOMPARE(guard.ChildPid(), -1);
}

void GuardTest::sigtermReachesTheChildAndEndsWithZero() {
    StandInBackend backend;
    Guard guard(backend, FakeChild({}));
    StepUntil(
        guard, [&] { return ChildLog().filter("frame ").size() == 1; }, 5000);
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
    Guard guard(backend, options);
    StepUntil(
        guard, [&] { return guard.CurrentState() == Guard::State::GaveUp; }, 5000);
    QCOMPARE(guard.CurrentState(), Guard::State::GaveUp);
    ::raise(SIGINT);
    QCOMPARE(StepUntil(
                 guard, [] { return false; }, 1000),
             std::optional<int>(0));
    QVERIFY(backend.released);
}

QTEST_GUILESS_MAIN(GuardTest)
#include "guard_test.moc"
