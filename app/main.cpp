#include "app/start_up.h"
#include "integration/command_line.h"
#include "lockclient/lock_child.h"

#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <malloc.h>

namespace {

// The show inside the lock: off the screen, for the guard that started this process.
int RunLockChild(const pelorix::StartRequest& request, char* program) {
    std::optional<pelorix::lockclient::ChildStart> start =
        pelorix::lockclient::PrepareLockChild(request.lockChannel);
    if (!start)
        return 1;
    // Qt's own options (-platform and the like) are not the child's: the guard chose them.
    int qtArgc = 1;
    char* qtArgv[] = {program, nullptr};
    QApplication app(qtArgc, qtArgv);
    QApplication::setQuitOnLastWindowClosed(false);
    pelorix::lockclient::LockChild child(std::move(*start));
    return pelorix::StartUp(request);
}

} // namespace

int main(int argc, char** argv) {
    // The usage, the version and a command line that cannot be used need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const pelorix::StartRequest request =
        pelorix::ParseCommandLine(arguments, qEnvironmentVariable("XSCREENSAVER_WINDOW"));
    switch (request.mode) {
    case pelorix::StartMode::Help:
        std::fputs(qPrintable(pelorix::UsageText()), stdout);
        return 0;
    case pelorix::StartMode::Version:
        std::fputs(qPrintable(pelorix::VersionText()), stdout);
        return 0;
    case pelorix::StartMode::Error:
        std::fprintf(stderr, "%s\n", qPrintable(request.error));
        return request.exitStatus;
    default:
        break;
    }
    // Photos, and the show's pictures and maps on a 4K screen, are decoded and dropped one after
    // another in buffers of tens of megabytes. With a fixed threshold each goes back to the
    // system when it is freed; glibc's sliding one would keep them in the heap after the first,
    // and the resident size would only grow.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    if (request.lockChannel >= 0)
        return RunLockChild(request, argv[0]);
    // On a Wayland desktop the windows go through Xwayland where it runs (DISPLAY is set),
    // Qt's Wayland platform only where it does not: there Qt can neither place the dialogs, park
    // the pointer, raise the show for a second start nor grab the keyboard for the preview's
    // prompt. The show covers and ends on a lost focus alike on both. (A protected show's
    // lock is the guard's, on the compositor itself.) The user's own choice stays.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
    QApplication app(argc, argv);
    // Message boxes before and between the windows must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    return pelorix::StartUp(request);
}
