// The guard's password decisions without a process or a display: the stored record it is
// handed, the fail delay it keeps, and what it does with each request and check result.
#include "lock/handover.h"
#include "lock/unlock_decider.h"

#include <QTest>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace pelorix::lock;
using namespace std::chrono_literals;
using TimePoint = FailDelay::TimePoint;

Q_DECLARE_METATYPE(std::vector<int>)

namespace {

const TimePoint T0 = TimePoint{} + 1000s;

// "right" with the salt 00 01 .. 0f, one round and 100,000 rounds.
constexpr char OneRound[] = "pbkdf2-sha256$1$000102030405060708090a0b0c0d0e0f$"
                            "2a69675c9b840165c6c039926f2773ebdbebb88aadd627d1cb408c3d95c875be";

std::span<const std::byte> Text(const char* text) {
    return {reinterpret_cast<const std::byte*>(text), std::strlen(text)};
}

Outcome OutcomeOf(const Verdict& verdict) {
    return static_cast<Outcome>(verdict.outcome);
}

} // namespace

class PasswordDecisionTest : public QObject {
    Q_OBJECT
  private slots:
    void storedPassword_data();
    void storedPassword();
    void aHundredThousandRoundsAsTheProgramWrites();
    void handover_data();
    void handover();
    void failDelayDoubles_data();
    void failDelayDoubles();
    void wrongThenTooEarlyThenRightAfterTheDelay();
    void oneCheckAtATime();
    void aGoneAskerAcceptsNothingButAWrongTextCounts();
    void anUncheckedTextCountsNoFailure();
    void aRefusedAccountOpensNothingAndCounts();
};

void PasswordDecisionTest::storedPassword_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("right");
    const QString one = QString::fromLatin1(OneRound);
    const auto Empty = int(StoredPassword::Kind::Empty);
    const auto Hashed = int(StoredPassword::Kind::Hashed);
    const auto Damaged = int(StoredPassword::Kind::Damaged);
    QTest::newRow("no password: the empty text") << "" << Empty << "" << true;
    QTest::newRow("no password: any other text") << "" << Empty << "x" << false;
    QTest::newRow("hashed: the right text") << one << Hashed << "right" << true;
    QTest::newRow("hashed: another case") << one << Hashed << "Right" << false;
    QTest::newRow("hashed: a prefix") << one << Hashed << "righ" << false;
    QTest::newRow("hashed: empty") << one << Hashed << "" << false;
    QTest::newRow("hashed in capitals")
        << one.toUpper().replace("PBKDF2-SHA256", "pbkdf2-sha256") << Hashed << "right" << true;
    QTest::newRow("count with leading zeros")
        << QString(one).replace("$1$", "$0000001$") << Hashed << "right" << true;
    const QString tail = one.section('$', 2);
    QTest::newRow("count zero") << "pbkdf2-sha256$0$" + tail << Damaged << "right" << false;
    QTest::newRow("count of eight digits")
        << "pbkdf2-sha256$10000000$" + tail << Damaged << "right" << false;
    QTest::newRow("count with a sign") << "pbkdf2-sha256$+1$" + tail << Damaged << "right" << false;
    QTest::newRow("another tag") << "pbkdf2-sha1$1$" + tail << Damaged << "right" << false;
    QTest::newRow("salt short") << QString(one).replace("$000102", "$0102") << Damaged << "right"
                                << false;
    QTest::newRow("hash not hex") << QString(one).replace("be", "bg") << Damaged << "right"
                                  << false;
    QTest::newRow("a fifth field") << one + "$00" << Damaged << "right" << false;
    QTest::newRow("digit form (the program hashes it first)")
        << "114105103104116" << Damaged << "right" << false;
    QTest::newRow("damaged: empty text is not right") << "junk" << Damaged << "" << false;
}

void PasswordDecisionTest::storedPassword() {
    QFETCH(QString, record);
    QFETCH(int, kind);
    QFETCH(QString, typed);
    QFETCH(bool, right);
    const QByteArray recordText = record.toLatin1();
    const StoredPassword password =
        StoredPassword::FromRecord({recordText.constData(), size_t(recordText.size())});
    QCOMPARE(int(password.GetKind()), kind);
    const QByteArray text = typed.toUtf8();
    QCOMPARE(password.Matches(
                 {reinterpret_cast<const std::byte*>(text.constData()), size_t(text.size())}),
             right);
}

void PasswordDecisionTest::aHundredThousandRoundsAsTheProgramWrites() {
    // As the settings and `openssl kdf` write it, 100,000 rounds.
    const StoredPassword sesame = StoredPassword::FromRecord(
        "pbkdf2-sha256$100000$5d6a1fa5f7d8c0ad6ac09f4ba0d8d1a8$"
        "b39849c505da64a95b3a31a4dcfda8929e81f3d2f2d7d81e7e52b29a004aad9e");
    QCOMPARE(sesame.GetKind(), StoredPassword::Kind::Hashed);
    QVERIFY(sesame.Matches(Text("Sesame 42")));
    QVERIFY(!sesame.Matches(Text("Sesame 4")));
    // The text's UTF-8 bytes, as the settings derive them.
    const StoredPassword umlauts = StoredPassword::FromRecord(
        "pbkdf2-sha256$1$000102030405060708090a0b0c0d0e0f$"
        "4d12038711e93b5761e2db4e3e7a0bcf12180cff0fdf02dab71b9146ff95f904");
    QVERIFY(umlauts.Matches(Text("gr\xc3\xbc\xc3\x9f")));
    QVERIFY(!umlauts.Matches(Text("gr\xfc\xdf")));
}

void PasswordDecisionTest::handover_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<int>("kind");
    const auto Empty = int(StoredPassword::Kind::Empty);
    const auto Hashed = int(StoredPassword::Kind::Hashed);
    const auto Damaged = int(StoredPassword::Kind::Damaged);
    QTest::newRow("no password") << QByteArray("record=\n") << true << Empty;
    QTest::newRow("no password, no newline") << QByteArray("record=") << true << Empty;
    QTest::newRow("hashed") << QByteArray("record=") + OneRound + "\n" << true << Hashed;
    QTest::newRow("damaged") << QByteArray("record-damaged\n") << true << Damaged;
    QTest::newRow("nothing at all") << QByteArray() << false << Damaged;
    QTest::newRow("two records") << QByteArray("record=\nrecord=\n") << false << Damaged;
    QTest::newRow("an unknown line") << QByteArray("record=\nopen=yes\n") << false << Damaged;
    QTest::newRow("a record cut at a newline")
        << QByteArray("record=pbkdf2-sha256$1\n$00\n") << false << Damaged;
}

void PasswordDecisionTest::handover() {
    QFETCH(QByteArray, text);
    QFETCH(bool, complete);
    QFETCH(int, kind);
    const Handover parsed = ParseHandover({text.constData(), size_t(text.size())});
    QCOMPARE(parsed.complete, complete);
    QCOMPARE(int(parsed.password.GetKind()), kind);
    // What the program writes reads back alike.
    QCOMPARE(ParseHandover(WriteHandover(OneRound, false)).password.GetKind(),
             StoredPassword::Kind::Hashed);
    QCOMPARE(ParseHandover(WriteHandover("", true)).password.GetKind(),
             StoredPassword::Kind::Damaged);
    QVERIFY(ParseHandover(WriteHandover("", false)).password.Matches({}));
    // Read from a descriptor, as the guard gets it.
    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    QCOMPARE(::write(fds[1], text.constData(), size_t(text.size())), ssize_t(text.size()));
    ::close(fds[1]);
    QCOMPARE(int(ReadHandover(fds[0]).password.GetKind()), kind);
    QCOMPARE(::fcntl(fds[0], F_GETFD), -1); // read and closed
}

void PasswordDecisionTest::failDelayDoubles_data() {
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("delayMs");
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("one") << 1 << 1000;
    QTest::newRow("two") << 2 << 2000;
    QTest::newRow("three") << 3 << 4000;
    QTest::newRow("five") << 5 << 16000;
    QTest::newRow("six: capped") << 6 << 30000;
    QTest::newRow("forty") << 40 << 30000;
}

void PasswordDecisionTest::failDelayDoubles() {
    QFETCH(int, failures);
    QFETCH(int, delayMs);
    FailDelay delay;
    TimePoint now = T0;
    for (int i = 0; i < failures; ++i) {
        now += 1h; // each after the one before has run out
        delay.RecordFailure(now);
    }
    QCOMPARE(delay.Remaining(now).count(), delayMs);
    if (delayMs > 0) {
        QCOMPARE(delay.Remaining(now + std::chrono::milliseconds(delayMs) - 1us).count(), 1);
        QCOMPARE(delay.Remaining(now + std::chrono::milliseconds(delayMs)).count(), 0);
    }
}

void PasswordDecisionTest::wrongThenTooEarlyThenRightAfterTheDelay() {
    UnlockDecider decider;
    QVERIFY(decider.OnRequest(T0).check);
    const Verdict wrong = decider.OnResult(CheckResult::Wrong, T0 + 100ms);
    QCOMPARE(OutcomeOf(wrong), Outcome::Wrong);
    QCOMPARE(wrong.retryMs, 1000u);
    // Within the delay nothing is checked, the right text neither.
    const auto early = decider.OnRequest(T0 + 400ms);
    QVERIFY(!early.check);
    QCOMPARE(OutcomeOf(early.answer), Outcome::TooEarly);
    QCOMPARE(early.answer.retryMs, 700u);
    QVERIFY(!decider.OnRequest(T0 + 1099ms).check);
    // After it, a check runs, and a right result accepts.
    QVERIFY(decider.OnRequest(T0 + 1100ms).check);
    const Verdict second = decider.OnResult(CheckResult::Wrong, T0 + 1200ms);
    QCOMPARE(second.retryMs, 2000u);
    QVERIFY(!decider.OnRequest(T0 + 3199ms).check);
    QVERIFY(decider.OnRequest(T0 + 3200ms).check);
    QCOMPARE(OutcomeOf(decider.OnResult(CheckResult::Right, T0 + 3300ms)), Outcome::Accepted);
}

void PasswordDecisionTest::oneCheckAtATime() {
    UnlockDecider decider;
    QVERIFY(decider.OnRequest(T0).check);
    const auto busy = decider.OnRequest(T0 + 10ms);
    QVERIFY(!busy.check);
    QCOMPARE(OutcomeOf(busy.answer), Outcome::TooEarly);
    QCOMPARE(busy.answer.retryMs, std::uint32_t(UnlockDecider::BusyRetry.count()));
    QVERIFY(decider.Checking());
    // A result without a check running (a second answer) accepts nothing.
    QCOMPARE(OutcomeOf(decider.OnResult(CheckResult::Wrong, T0 + 20ms)), Outcome::Wrong);
    QCOMPARE(OutcomeOf(decider.OnResult(CheckResult::Right, T0 + 30ms)), Outcome::Unchecked);
}

void PasswordDecisionTest::aGoneAskerAcceptsNothingButAWrongTextCounts() {
    UnlockDecider decider;
    QVERIFY(decider.OnRequest(T0).check);
    decider.AskerGone();
    QCOMPARE(OutcomeOf(decider.OnResult(CheckResult::Right, T0 + 50ms)), Outcome::Unchecked);
    QVERIFY(decider.OnRequest(T0 + 60ms).check);
    decider.AskerGone();
    QCOMPARE(OutcomeOf(decider.OnResult(CheckResult::Wrong, T0 + 70ms)), Outcome::Wrong);
    QCOMPARE(decider.Delay().Failures(), 1);
    QVERIFY(!decider.OnRequest(T0 + 500ms).check);
    // The next asker, after the delay, is heard.
    QVERIFY(decider.OnRequest(T0 + 1070ms).check);
    QCOMPARE(OutcomeOf(decider.OnResult(CheckResult::Right, T0 + 1100ms)), Outcome::Accepted);
}

void PasswordDecisionTest::anUncheckedTextCountsNoFailure() {
    UnlockDecider decider;
    QVERIFY(decider.OnRequest(T0).check);
    QCOMPARE(OutcomeOf(decider.OnResult(CheckResult::Unchecked, T0)), Outcome::Unchecked);
    QCOMPARE(decider.Delay().Failures(), 0);
    QVERIFY(decider.OnRequest(T0 + 1ms).check);
}

void PasswordDecisionTest::aRefusedAccountOpensNothingAndCounts() {
    UnlockDecider decider;
    QVERIFY(decider.OnRequest(T0).check);
    const Verdict refused = decider.OnResult(CheckResult::Refused, T0 + 2s);
    QCOMPARE(OutcomeOf(refused), Outcome::Refused);
    QCOMPARE(refused.retryMs, 1000u);
    QCOMPARE(decider.Delay().Failures(), 1);
    QVERIFY(!decider.OnRequest(T0 + 2500ms).check);
}

QTEST_GUILESS_MAIN(PasswordDecisionTest)
#include "password_decision_test.moc"
