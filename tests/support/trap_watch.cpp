#include "trap_watch.h"

#include "runtime/traps.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QtTest>
#include <cstdio>

namespace pelorix::test {

namespace {

int expecting = 0;
int seen = 0;

void Watch(const QString& message) {
    ++seen;
    if (expecting > 0)
        return;
    const QByteArray text = ("unexpected " + message).toUtf8();
    if (QTest::currentTestFunction()) {
        QTest::qFail(text.constData(), __FILE__, __LINE__);
    } else {
        // Outside any test function there is no test to fail: end the run instead.
        std::fprintf(stderr, "%s\n", text.constData());
        std::fflush(stderr);
        std::_Exit(1);
    }
}

} // namespace

void InstallTrapWatch() {
    QLoggingCategory::setFilterRules(QStringLiteral("pelorix.trap.info=true"));
    SetTrapWatcher(Watch);
}

ExpectTraps::ExpectTraps() : start_(seen) {
    ++expecting;
}

ExpectTraps::~ExpectTraps() {
    --expecting;
}

int ExpectTraps::count() const {
    return seen - start_;
}

} // namespace pelorix::test

namespace {
// Runs as the test's application object is made, before the first test function.
void InstallAtStart() {
    pelorix::test::InstallTrapWatch();
}
} // namespace
Q_COREAPP_STARTUP_FUNCTION(InstallAtStart)
