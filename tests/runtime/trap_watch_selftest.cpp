// Not a test of its own: run by the test trap_watch_fails_unexpected, which expects the
// unexpected swallowed error below to fail this test function.
#include "runtime/runtime_error.h"
#include "runtime/traps.h"

#include <QtTest>

class TrapWatchSelfTest : public QObject {
    Q_OBJECT

  private slots:
    void unexpectedTrap() {
        pelorix::Guarded([] { pelorix::Raise(pelorix::ErrOverflow); });
        QVERIFY(true); // everything else about the test passes
    }
};

QTEST_GUILESS_MAIN(TrapWatchSelfTest)
#include "trap_watch_selftest.moc"
