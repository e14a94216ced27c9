// The shared routines: error texts, centring, the wait and parking the pointer.
#include "forms/cursor.h"
#include "forms/messagebox.h"
#include "forms/screen.h"
#include "runtime/clock.h"
#include "runtime/runtime_error.h"
#include "settings/globals.h"
#include "settings/shared_routines.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <ctime>

using namespace pelorix;

namespace {

const QString MissingFile = QStringLiteral(
    "A required file cannot be found.  You will need to reinstall the screensaver to restore the "
    "missing file.");

double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

} // namespace

class TestSharedRoutines : public QObject {
    Q_OBJECT
    QList<MsgBoxCall> boxes_;
    QList<double> clockReads_;

    // A clock that counts its reads and, when asked, runs from a given time in steps.
    void fakeClock(double from, double step, double wrapAt = 86400) {
        auto now = std::make_shared<double>(from);
        SetTimeOfDaySource([this, now, step, wrapAt] {
            const double t = *now;
            clockReads_.append(t);
            *now += step;
            if (*now >= wrapAt)
                *now -= wrapAt;
            if (clockReads_.size() > 1000)
                stopNow = true; // a broken wait ends the test instead of hanging it
            return t;
        });
    }

  private slots:
    void initTestCase() {
        SetMsgBoxHook([this](const MsgBoxCall& call) { boxes_.append(call); });
    }
    void init() {
        ResetGlobals();
        boxes_.clear();
        clockReads_.clear();
        SetTimeOfDaySource({});
    }
    void cleanup() {
        SetTimeOfDaySource({});
        SetScreenOverride(std::nullopt);
        SetCursorPosHook({});
    }

    void errorText_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("52") << 52 << MissingFile;
        QTest::newRow("53") << 53 << MissingFile;
        QTest::newRow("7") << 7 << "Out of memory.";
        QTest::newRow("76") << 76 << "Selected path cannot be found.";
        QTest::newRow("321") << 321
                             << "A required file has been moved, is corrupted, or no longer "
                                "exists.  Please check your selections in the screensaver setup.";
        QTest::newRow("5") << 5 << "Error ( 5).  Illegal function call";
        QTest::newRow("68") << 68 << "Error ( 68).  Device unavailable";
        QTest::newRow("75") << 75 << "Error ( 75).  Path/File access error";
        QTest::newRow("negative") << -5
                                  << "Error (-5).  Application-defined or object-defined error";
    }
    void errorText() {
        QFETCH(int, number);
        QFETCH(QString, text);
        QCOMPARE(ErrorMessageText(number, ErrorDescription(number)), text);
        Err() = {number, ErrorDescription(number)};
        ShowErrorMessage();
        QCOMPARE(boxes_.size(), 1);
        QCOMPARE(boxes_[0].text, text);
        QCOMPARE(boxes_[0].style, MbExclamation);
        QCOMPARE(boxes_[0].title, QStringLiteral("Pelorix"));
    }

    void invalidPropertyShowsNothing() {
        Err() = {380, ErrorDescription(380)};
        ShowErrorMessage();
        QCOMPARE(boxes_.size(), 0);
    }

    void centerForm_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("centred") << QSize(200, 100) << false << QPoint(220, 190);
        QTest::newRow("odd difference rounds down") << QSize(201, 101) << false << QPoint(219, 189);
        QTest::newRow("larger than the screen") << QSize(700, 500) << false << QPoint(0, 0);
        QTest::newRow("visible stays") << QSize(200, 100) << true << QPoint(5, 6);
    }
    void centerForm() {
        QFETCH(QSize, size);
        QFETCH(bool, visible);
        QFETCH(QPoint, expected);
        SetScreenOverride(ScreenGeometry{QSize(640, 480), 15, 15});
        QWidget form;
        form.resize(size);
        form.move(5, 6);
        if (visible) {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
        }
        const QPoint before = form.pos();
        CenterForm(form);
        QCOMPARE(form.pos(), visible ? before : expected);
    }

    void pauseNotPositive_data() {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("busy");
        QTest::newRow("0") << 0 << false;
        QTest::newRow("0 busy") << 0 << true;
        QTest::newRow("-1") << -1 << false;
        QTest::newRow("-32768 busy") << -32768 << true;
    }
    void pauseNotPositive() {
        QFETCH(int, seconds);
        QFETCH(bool, busy);
        fakeClock(100, 1);
        pauseBusy = busy;
        Pause(seconds);
        QCOMPARE(pauseBusy, busy);
        QCOMPARE(clockReads_.size(), 0);
    }

    void pauseNeverNests() {
        fakeClock(100, 1);
        pauseBusy = true;
        Pause(5);
        QVERIFY(pauseBusy);
        QCOMPARE(clockReads_.size(), 0);
    }

    void pauseStopNowAlready() {
        fakeClock(100, 1);
        bool handled = false;
        QTimer::singleShot(0, this, [&] { handled = true; });
        stopNow = true;
        Pause(5);
        QVERIFY(!handled); // no event processing
        QVERIFY(!pauseBusy);
        QCOMPARE(clockReads_.size(), 1);
        QTRY_VERIFY(handled);
    }

    // From 86399.0 in quarter seconds: the clock reads 0 after midnight, and a 2-second wait
    // still ends only at 1.0.
    void pauseOverMidnight() {
        fakeClock(86399.0, 0.25);
        Pause(2);
        QVERIFY(!stopNow);
        QCOMPARE(clockReads_.size(), 9);
        QCOMPARE(clockReads_.last(), 1.0);
        QVERIFY(!pauseBusy);
    }

    void pauseFullLengthWithoutCpu() {
        QElapsedTimer wall;
        wall.start();
        const double cpu = ProcessCpuSeconds();
        Pause(1);
        const double used = ProcessCpuSeconds() - cpu;
        QVERIFY2(wall.elapsed() >= 990, // the clock counts whole milliseconds
                 qPrintable(QString::number(wall.elapsed())));
        QVERIFY2(wall.elapsed() < 1500, qPrintable(QString::number(wall.elapsed())));
        QVERIFY2(used < 0.1, qPrintable(QString::number(used)));
        QVERIFY(!pauseBusy);
    }

    // A handler that ends the show ends the wait; later waits of the same show return at once.
    // An event already pending when the wait starts is handled in its first pass, which then
    // returns without sleeping first.
    void pauseEndedByHandler_data() {
        QTest::addColumn<bool>("byEndShow");
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<int>("limitMs");
        QTest::newRow("endShow") << true << 50 << 2000;
        QTest::newRow("stopNow") << false << 50 << 2000;
        QTest::newRow("endShow pending") << true << 0 << 150;
        QTest::newRow("stopNow pending") << false << 0 << 150;
    }
    void pauseEndedByHandler() {
        QFETCH(bool, byEndShow);
        QFETCH(int, afterMs);
        QFETCH(int, limitMs);
        QTimer::singleShot(afterMs, this, [&] { (byEndShow ? endShow : stopNow) = true; });
        QElapsedTimer wall;
        wall.start();
        Pause(10);
        QVERIFY2(wall.elapsed() < limitMs, qPrintable(QString::number(wall.elapsed())));
        QVERIFY(pauseBusy);
        endShow = stopNow = false;
        wall.restart();
        Pause(10);
        QVERIFY(wall.elapsed() < 100);
        QVERIFY(pauseBusy);
    }

    void parkMouseCursor_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<int>("twipsPerPixel");
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<QPointF>("remembered");
        QTest::newRow("640x480") << QSize(640, 480) << 15 << QPoint(639, 479)
                                 << QPointF(9601, 7201);
        QTest::newRow("1024x768 at 120 dpi")
            << QSize(1024, 768) << 12 << QPoint(1023, 767) << QPointF(12289, 9217);
        QTest::newRow("beyond 16-bit twips")
            << QSize(3840, 2160) << 15 << QPoint(3839, 2159) << QPointF(57601, 32401);
    }
    void parkMouseCursor() {
        QFETCH(QSize, screen);
        QFETCH(int, twipsPerPixel);
        QFETCH(QPoint, pointer);
        QFETCH(QPointF, remembered);
        SetScreenOverride(ScreenGeometry{screen, twipsPerPixel, twipsPerPixel});
        QList<QPoint> moves;
        SetCursorPosHook([&](QPoint p) { moves.append(p); });
        ParkMouseCursor();
        QCOMPARE(moves, QList<QPoint>{pointer});
        QCOMPARE(lastMouseX, static_cast<float>(remembered.x()));
        QCOMPARE(lastMouseY, static_cast<float>(remembered.y()));
    }
};

QTEST_MAIN(TestSharedRoutines)
#include "test_shared_routines.moc"
