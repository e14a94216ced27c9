#include "settings/shared_routines.h"

#include "forms/cursor.h"
#include "forms/messagebox.h"
#include "forms/screen.h"
#include "runtime/clock.h"
#include "runtime/events.h"
#include "runtime/runtime_error.h"
#include "settings/globals.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

namespace pelorix {

namespace {

const QString MissingFile = QStringLiteral(
    "A required file cannot be found.  You will need to reinstall the screensaver to restore "
    "the missing file.");

struct OwnMessage {
    int number;
    QString text;
};

// Tested in this order; every other number gets the general form.
const OwnMessage OwnMessages[] = {
    {ErrBadFileName, MissingFile},
    {ErrFileNotFound, MissingFile},
    {ErrOutOfMemory, QStringLiteral("Out of memory.")},
    {ErrPathNotFound, QStringLiteral("Selected path cannot be found.")},
    {ErrInvalidFileFormat,
     QStringLiteral("A required file has been moved, is corrupted, or no longer exists.  Please "
                    "check your selections in the screensaver setup.")},
};

constexpr double SecondsPerDay = 24 * 60 * 60;
// The longest sleep of one pass: any event ends it sooner.
constexpr int LongestSleepMs = 250;

} // namespace

QString ErrorMessageText(int number, const QString& description) {
    for (const OwnMessage& m : OwnMessages) {
        if (m.number == number)
            return m.text;
    }
    const QString sign = number < 0 ? QStringLiteral("-") : QStringLiteral(" ");
    return QStringLiteral("Error (") + sign + QString::number(std::abs(number)) +
           QStringLiteral(").  ") + description;
}

void ShowErrorMessage() {
    Guarded([] {
        const CurrentError err = Err();
        if (err.number == ErrInvalidPropertyValue)
            return;
        MsgBox(ErrorMessageText(err.number, err.description), MbExclamation);
    });
}

void CenterForm(QWidget& form) {
    const int formWidth = form.frameGeometry().width() * TwipsPerPixelX();
    const int formHeight = form.frameGeometry().height() * TwipsPerPixelY();
    const int left = (ScreenWidthTwips() - formWidth) / 2;
    const int top = (ScreenHeightTwips() - formHeight) / 2;
    if (form.isVisible())
        return;
    form.move(std::max(0, left) / TwipsPerPixelX(), std::max(0, top) / TwipsPerPixelY());
}

void Pause(int seconds) {
    if (seconds <= 0)
        return;
    if (pauseBusy)
        return;
    pauseBusy = true;
    double start = Timer();
    double elapsed = 0;
    while (elapsed < seconds && !stopNow) {
        // Sleeps until the next event or the end of the wait, so a waiting show costs nothing;
        // but only once the pending events have left the wait going, so that a wake-up among
        // them is seen at once.
        DoEvents();
        if (!endShow && !stopNow) {
            const double remainingMs = (seconds - elapsed) * 1000.0;
            DoEventsAndWait(static_cast<int>(
                std::clamp(std::ceil(remainingMs), 1.0, static_cast<double>(LongestSleepMs))));
        }
        if (endShow || stopNow)
            return; // pauseBusy stays set: later waits of this show return at once
        const double now = Timer();
        if (now < start)
            start -= SecondsPerDay; // midnight has passed
        elapsed = now - start;
    }
    pauseBusy = false;
}

void ParkMouseCursor() {
    // Beyond the screen's corner; the pointer stops at its last pixel.
    const qint32 x = ScreenWidthTwips() + 1;
    const qint32 y = ScreenHeightTwips() + 1;
    SetCursorPos(x, y);
    lastMouseX = static_cast<float>(x);
    lastMouseY = static_cast<float>(y);
}

void ReportingTrap(std::initializer_list<Step> steps) {
    ResumeNextReporting(steps, ShowErrorMessage);
}

} // namespace pelorix
