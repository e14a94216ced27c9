// The guard's rules for its child: when a new child may start, when one is tried again after
// the guard gave up, when a child is hung, what a message may make the guard do, and which
// part of a damaged rectangle is drawn; and the notice the cover shows meanwhile.
#include "lock/guard.h"
#include "lock/notice_frame.h"
#include "lock/retry_backoff.h"
#include "lock/shared_frame.h"
#include "lock/supervision.h"

#include <QTest>
#include <climits>

using namespace pelorix::lock;

Q_DECLARE_METATYPE(std::vector<int>)

namespace {
const TimePoint T0 = TimePoint{} + 1000s;
}

class SupervisionTest : public QObject {
    Q_OBJECT
  private slots:
    void deathsInAMinute_data();
    void deathsInAMinute();
    void givenUpStaysGivenUpWhileDeathsGoOn();
    void nothingCountsBeforeHello();
    void unlockAndFramesAfterHello();
    void pingsEveryHalfSecond();
    void silentChildIsHungAfterStartTimeout();
    void answeredChildIsHungThreeSecondsAfterItsLastAnsweredPing();
    void childTakingHeldBackInputIsNotHung();
    void pongsThatAnswerNothingAreNoSignOfLife_data();
    void pongsThatAnswerNothingAreNoSignOfLife();
    void nextDeadlineIsTheEarlierOfPingAndHang();
    void clampToFrame_data();
    void clampToFrame();
    void retriesWaitLongerUpToFiveMinutes_data();
    void retriesWaitLongerUpToFiveMinutes();
    void theNoticeNamesTheWaysBack();
    void theNoticeIsDrawnLargerOnLargerScreens_data();
    void theNoticeIsDrawnLargerOnLargerScreens();
};

void SupervisionTest::deathsInAMinute_data() {
    QTest::addColumn<std::vector<int>>("deathSeconds");
    QTest::addColumn<bool>("mayRestart");
    QTest::newRow("first death") << std::vector<int>{0} << true;
    QTest::newRow("four in a second") << std::vector<int>{0, 0, 0, 1} << true;
    QTest::newRow("five in a second") << std::vector<int>{0, 0, 0, 0, 1} << false;
    QTest::newRow("five within 59 s") << std::vector<int>{0, 10, 20, 30, 59} << false;
    QTest::newRow("the first ages out at 60 s") << std::vector<int>{0, 10, 20, 30, 60} << true;
    QTest::newRow("one every 15 s for ever")
        << std::vector<int>{0, 15, 30, 45, 60, 75, 90, 105, 120} << true;
    QTest::newRow("a burst after a quiet while")
        << std::vector<int>{0, 1, 2, 100, 101, 102, 103, 104} << false;
}

void SupervisionTest::deathsInAMinute() {
    QFETCH(std::vector<int>, deathSeconds);
    QFETCH(bool, mayRestart);
    DeathLog log;
    bool last = true;
    for (const int s : deathSeconds)
        last = log.RecordDeath(T0 + std::chrono::seconds(s));
    QCOMPARE(last, mayRestart);
}

void SupervisionTest::givenUpStaysGivenUpWhileDeathsGoOn() {
    DeathLog log;
    for (int i = 0; i < 4; ++i)
        QVERIFY(log.RecordDeath(T0 + std::chrono::milliseconds(i)));
    QVERIFY(!log.RecordDeath(T0 + 5ms));
    QVERIFY(!log.RecordDeath(T0 + 6ms));
}

void SupervisionTest::nothingCountsBeforeHello() {
    ChildWatch watch(T0);
    const auto seq = watch.PingDue(T0);
    QVERIFY(seq);
    QCOMPARE(watch.OnMessage(Unlock{}, T0), ChildWatch::Verdict::Ignore);
    QCOMPARE(watch.OnMessage(FrameReady{0, 0, 10, 10}, T0), ChildWatch::Verdict::Ignore);
    QCOMPARE(watch.OnMessage(Pong{*seq}, T0 + 1ms), ChildWatch::Verdict::Ignore);
    QVERIFY(!watch.Greeted());
    // The pong before Hello did not count as an answer: only the start grace applies.
    QVERIFY(!watch.Hung(T0 + 9s));
    QVERIFY(watch.Hung(T0 + StartTimeout));
}

void SupervisionTest::unlockAndFramesAfterHello() {
    ChildWatch watch(T0);
    QCOMPARE(watch.OnMessage(Hello{ChannelVersion}, T0), ChildWatch::Verdict::Ignore);
    QVERIFY(watch.Greeted());
    QCOMPARE(watch.OnMessage(FrameReady{0, 0, 10, 10}, T0), ChildWatch::Verdict::Present);
    QCOMPARE(watch.OnMessage(Pong{1}, T0), ChildWatch::Verdict::Ignore);
    QCOMPARE(watch.OnMessage(Unlock{}, T0), ChildWatch::Verdict::Unlock);
}

void SupervisionTest::pingsEveryHalfSecond() {
    ChildWatch watch(T0);
    QCOMPARE(watch.PingDue(T0), std::optional<std::uint32_t>(1));
    QCOMPARE(watch.PingDue(T0 + 499ms), std::nullopt);
    QCOMPARE(watch.PingDue(T0 + 500ms), std::optional<std::uint32_t>(2));
    // A late pass sends one ping, not the missed ones.
    QCOMPARE(watch.PingDue(T0 + 2700ms), std::optional<std::uint32_t>(3));
    QCOMPARE(watch.PingDue(T0 + 2800ms), std::nullopt);
}

void SupervisionTest::silentChildIsHungAfterStartTimeout() {
    ChildWatch watch(T0);
    watch.OnMessage(Hello{ChannelVersion}, T0);
    QVERIFY(!watch.Hung(T0 + StartTimeout - 1ms));
    QVERIFY(watch.Hung(T0 + StartTimeout));
}

void SupervisionTest::answeredChildIsHungThreeSecondsAfterItsLastAnsweredPing() {
    ChildWatch watch(T0);
    watch.OnMessage(Hello{ChannelVersion}, T0);
    const auto first = watch.PingDue(T0);
    const auto second = watch.PingDue(T0 + 500ms);
    // The answer to the second ping comes late; the life sign is the ping's send time.
    watch.OnMessage(Pong{*first}, T0 + 10ms);
    watch.OnMessage(Pong{*second}, T0 + 2000ms);
    QVERIFY(!watch.Hung(T0 + 500ms + PingTimeout - 1ms));
    QVERIFY(watch.Hung(T0 + 500ms + PingTimeout));
}

void SupervisionTest::childTakingHeldBackInputIsNotHung() {
    ChildWatch watch(T0);
    watch.OnMessage(Hello{ChannelVersion}, T0);
    watch.OnMessage(Pong{*watch.PingDue(T0)}, T0 + 1ms);
    // A flood: the pings wait behind the keys, and the child takes the keys for 10 s.
    for (auto t = T0 + 500ms; t <= T0 + 10s; t += 500ms) {
        watch.PingDue(t);
        watch.OnChildTookQueued(t);
        QVERIFY(!watch.Hung(t + 100ms));
    }
    // The late answer to an old ping does not move the life sign back.
    watch.OnMessage(Pong{19}, T0 + 10s); // the ping sent at T0 + 9 s
    QVERIFY(!watch.Hung(T0 + 10s + PingTimeout - 1ms));
    // Then it takes nothing and answers nothing: hung, three seconds after it last took input.
    QVERIFY(watch.Hung(T0 + 10s + PingTimeout));

    // Before its first answer a child's reading proves nothing: the start's time-out holds.
    ChildWatch starting(T0);
    starting.OnMessage(Hello{ChannelVersion}, T0);
    starting.OnChildTookQueued(T0 + 9s);
    QVERIFY(starting.Hung(T0 + StartTimeout));
}

void SupervisionTest::pongsThatAnswerNothingAreNoSignOfLife_data() {
    QTest::addColumn<uint>("seq");
    QTest::newRow("never sent") << 7u;
    QTest::newRow("zero") << 0u;
    QTest::newRow("the one already answered") << 1u;
    QTest::newRow("far future") << 0xffffffffu;
}

void SupervisionTest::pongsThatAnswerNothingAreNoSignOfLife() {
    QFETCH(uint, seq);
    ChildWatch watch(T0);
    watch.OnMessage(Hello{ChannelVersion}, T0);
    watch.OnMessage(Pong{*watch.PingDue(T0)}, T0 + 1ms); // seq 1 answered at T0
    watch.PingDue(T0 + 500ms);                           // seq 2 outstanding
    watch.OnMessage(Pong{seq}, T0 + 2900ms);
    QVERIFY(watch.Hung(T0 + PingTimeout));
}

void SupervisionTest::nextDeadlineIsTheEarlierOfPingAndHang() {
    ChildWatch watch(T0);
    watch.OnMessage(Hello{ChannelVersion}, T0);
    QCOMPARE(watch.NextDeadline(), T0); // the first ping is due at once
    watch.PingDue(T0);
    QCOMPARE(watch.NextDeadline(), T0 + PingInterval);
}

void SupervisionTest::clampToFrame_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<QRect>("expected"); // a null QRect: nothing to draw
    QTest::newRow("inside") << 10 << 20 << 30 << 40 << QRect(10, 20, 30, 40);
    QTest::newRow("whole frame") << 0 << 0 << 640 << 480 << QRect(0, 0, 640, 480);
    QTest::newRow("over the right and bottom")
        << 600 << 460 << 100 << 100 << QRect(600, 460, 40, 20);
    QTest::newRow("from the top left outside") << -10 << -5 << 20 << 20 << QRect(0, 0, 10, 15);
    QTest::newRow("all outside") << 700 << 0 << 10 << 10 << QRect();
    QTest::newRow("empty") << 10 << 10 << 0 << 5 << QRect();
    QTest::newRow("negative size") << 10 << 10 << -5 << 5 << QRect();
    QTest::newRow("sums that would wrap") << INT_MAX - 1 << 0 << INT_MAX << 10 << QRect();
    QTest::newRow("huge from far left") << INT_MIN << INT_MIN << INT_MAX << INT_MAX << QRect();
    QTest::newRow("huge from just left") << -1 << -1 << INT_MAX << INT_MAX << QRect(0, 0, 640, 480);
}

void SupervisionTest::clampToFrame() {
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(QRect, expected);
    const Rect r = ClampToFrame(FrameReady{x, y, w, h}, 640, 480);
    if (expected.isNull()) {
        QVERIFY(r.Empty());
        return;
    }
    QCOMPARE(QRect(r.x, r.y, r.w, r.h), expected);
}

void SupervisionTest::retriesWaitLongerUpToFiveMinutes_data() {
    // Give-ups, each this many seconds after the retry before it, and the waits they bring.
    QTest::addColumn<std::vector<int>>("livedSeconds");
    QTest::addColumn<std::vector<int>>("waits");
    QTest::newRow("doubling to the cap")
        << std::vector<int>{0, 0, 0, 0, 0, 0, 0} << std::vector<int>{10, 20, 40, 80, 160, 300, 300};
    QTest::newRow("a child that ran a minute starts the series again")
        << std::vector<int>{0, 1, 60, 0} << std::vector<int>{10, 20, 10, 20};
    QTest::newRow("59 s is not a minute")
        << std::vector<int>{0, 59, 0} << std::vector<int>{10, 20, 40};
}

void SupervisionTest::retriesWaitLongerUpToFiveMinutes() {
    QFETCH(std::vector<int>, livedSeconds);
    QFETCH(std::vector<int>, waits);
    RetryBackoff backoff;
    TimePoint now = T0;
    for (std::size_t i = 0; i < waits.size(); ++i) {
        now += std::chrono::seconds(livedSeconds[i]);
        const auto wait = backoff.GiveUp(now);
        QCOMPARE(wait.count(), waits[i]);
        QVERIFY(backoff.RetryAt() == now + wait);
        QVERIFY(!backoff.Due(now + wait - 1ms));
        QVERIFY(backoff.Due(now + wait));
        now += wait;
        backoff.Retried(now);
    }
}

void SupervisionTest::theNoticeNamesTheWaysBack() {
    const auto lines = GaveUpNotice(20s, 4242);
    const QString text = QString::fromStdString(lines[0] + "\n" + lines[1] + "\n" + lines[2]);
    QVERIFY2(text.contains("5 times within a minute"), qPrintable(text));
    QVERIFY2(text.contains("in 20 s"), qPrintable(text));
    QVERIFY2(text.contains("password prompt"), qPrintable(text));
    QVERIFY2(text.contains("loginctl unlock-session"), qPrintable(text));
    QVERIFY2(text.contains("SIGTERM to pelorix-lock (pid 4242)"), qPrintable(text));
}

void SupervisionTest::theNoticeIsDrawnLargerOnLargerScreens_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("1024x768") << 1024 << 768;
    QTest::newRow("1920x1080") << 1920 << 1080;
    QTest::newRow("3840x2160") << 3840 << 2160;
}

void SupervisionTest::theNoticeIsDrawnLargerOnLargerScreens() {
    QFETCH(int, width);
    QFETCH(int, height);
    auto frame = SharedFrame::Create(width, height);
    QVERIFY(frame);
    QVERIFY(DrawNotice(*frame, GaveUpNotice(10s, 1)));
    // The rows with text: three lines, each about as tall as the text size, so the text grows
    // with the screen (30 px letters on a 2160-line screen would be unreadable from a chair).
    int rows = 0, top = height, bottom = 0;
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = frame->Pixels() + y * (frame->Stride() / 4);
        if (std::any_of(row, row + width, [](std::uint32_t p) { return (p & 0xffffff) != 0; })) {
            ++rows;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    const int size = NoticePixelSize(height);
    QVERIFY2(size >= height / 40, qPrintable(QString::number(size)));
    QVERIFY2(rows >= 2 * size && rows <= 4 * size, qPrintable(QString("%1 rows").arg(rows)));
    // Centred: as much black above the text as below it, give or take a line.
    QVERIFY2(std::abs(top - (height - 1 - bottom)) <= size * 2,
             qPrintable(QString("%1 above, %2 below").arg(top).arg(height - 1 - bottom)));
    // Nothing of a font that cannot be loaded: false, and the frame stays black.
    auto black = SharedFrame::Create(64, 48);
    QVERIFY(!DrawNotice(*black, {"x"}, "/nonexistent/font.ttf"));
    QCOMPARE(black->Pixels()[0] & 0xffffff, 0u);
}

QTEST_GUILESS_MAIN(SupervisionTest)
#include "supervision_test.moc"
