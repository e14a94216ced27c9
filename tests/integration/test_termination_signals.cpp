// SIGTERM and SIGINT reach the event loop as a Qt signal instead of ending the process.
#include "integration/termination_signals.h"

#include <QSignalSpy>
#include <QtTest>
#include <csignal>

using pelorix::TerminationSignals;

// Raises SIGTERM and SIGINT in the test process itself and counts what a TerminationSignals object
// emits. The object must exist before raise(), because with the default action the signal would
// end the test program.
class TestTerminationSignals : public QObject {
    Q_OBJECT
  private slots:
    void signalArrivesInTheEventLoop_data();
    void signalArrivesInTheEventLoop();
    void severalSignalsEachArrive();
    void defaultsComeBack();
};

void TestTerminationSignals::signalArrivesInTheEventLoop_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
}

void TestTerminationSignals::signalArrivesInTheEventLoop() {
    QFETCH(int, signalNumber);
    TerminationSignals signals_;
    QSignalSpy spy(&signals_, &TerminationSignals::terminationRequested);
    // Both rows run in one process, so the second passes only if the flag set by the first has
    // been cleared.
    QVERIFY(!TerminationSignals::Received());
    QCOMPARE(::raise(signalNumber), 0);
    // Nothing happens inside the handler; the event loop delivers it.
    QCOMPARE(spy.count(), 0);
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), signalNumber);
    QVERIFY(TerminationSignals::Received());
}

void TestTerminationSignals::severalSignalsEachArrive() {
    TerminationSignals signals_;
    QSignalSpy spy(&signals_, &TerminationSignals::terminationRequested);
    ::raise(SIGTERM);
    ::raise(SIGINT);
    ::raise(SIGTERM);
    // SIGTERM is raised twice before the event loop runs, and the count of 3 shows that the two
    // are not merged.
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 3, 5000);
}

void TestTerminationSignals::defaultsComeBack() {
    { TerminationSignals signals_; }
    for (int s : {SIGTERM, SIGINT}) {
        struct sigaction current {};
        // With a null new action, sigaction() only reads the current one.
        QCOMPARE(::sigaction(s, nullptr, &current), 0);
        QVERIFY(current.sa_handler == SIG_DFL);
    }
}

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "test_termination_signals.moc"
