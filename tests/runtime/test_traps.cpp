// The traps: a swallowed error is recorded in Err() and logged with its site in pelorix.trap,
// which is silent unless enabled; a reporting trap reports instead of logging.
#include "runtime/runtime_error.h"
#include "runtime/traps.h"
#include "trap_watch.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QtTest>
#include <new>
#include <stdexcept>

using namespace pelorix;
using namespace pelorix::test;

namespace {

// The log line of an error swallowed at this file's line.
QRegularExpression Logged(const QString& error, int line) {
    return QRegularExpression(
        QRegularExpression::escape(error) +
        QStringLiteral(" swallowed at \\S*test_traps\\.cpp:%1 in ").arg(line));
}

} // namespace

class TestTraps : public QObject {
    Q_OBJECT

  private slots:
    void init() { Err() = {}; }

    void guardedLogsTheErrorAndItsSite_data() {
        QTest::addColumn<int>("thrown"); // 0: std::runtime_error, -1: bad_alloc
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("logged");
        QTest::newRow("runtime error") << 53 << 53 << "error 53 \"File not found\"";
        QTest::newRow("out of memory") << -1 << 7 << "error 7 \"Out of memory\"";
        QTest::newRow("foreign exception")
            << 0 << 5 << "error 5 \"Illegal function call\" (disk on fire)";
    }
    void guardedLogsTheErrorAndItsSite() {
        QFETCH(int, thrown);
        QFETCH(int, number);
        QFETCH(QString, logged);
        ExpectTraps expected;
        const auto body = [thrown] {
            if (thrown == -1)
                throw std::bad_alloc();
            if (thrown == 0)
                throw std::runtime_error("disk on fire");
            Raise(thrown);
        };
        const int line = __LINE__ + 2;
        QTest::ignoreMessage(QtInfoMsg, Logged(logged, line));
        Guarded(body);
        QCOMPARE(Err().number, number);
        QCOMPARE(expected.count(), 1);
    }

    void ignoringTrapNamesTheStep() {
        ExpectTraps expected;
        QTest::ignoreMessage(
            QtInfoMsg, QRegularExpression("error 380 .* swallowed at .*test_traps\\.cpp:\\d+, "
                                          "step 2 in .*"));
        int ran = 0;
        ResumeNextIgnoring({
            [&] { ++ran; },
            [] { Raise(ErrInvalidPropertyValue); },
            [&] { ++ran; },
        });
        QCOMPARE(ran, 2);
        QCOMPARE(expected.count(), 1);
    }

    // A reporting trap shows its error; only the swallowed ones are logged.
    void reportingTrapDoesNotLog() {
        ExpectTraps expected;
        int reported = 0;
        ResumeNextReporting({[] { Raise(ErrFileNotFound); }}, [&] { ++reported; });
        QCOMPARE(reported, 1);
        QCOMPARE(Err().number, 53);
        QCOMPARE(expected.count(), 0);
    }

    void quietUnlessEnabled() {
        QVERIFY(lcTrap().isInfoEnabled()); // the tests turn it on
        QLoggingCategory::setFilterRules(QString());
        const bool quiet = !lcTrap().isInfoEnabled() && !lcTrap().isDebugEnabled();
        InstallTrapWatch();
        QVERIFY(quiet);
    }

    void successLogsNothing() {
        ExpectTraps expected;
        Guarded([] {});
        ResumeNextIgnoring({[] {}, [] {}});
        QCOMPARE(expected.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestTraps)
#include "test_traps.moc"
