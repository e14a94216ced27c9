#include "integration/command_line.h"
#include "startup/entry/start_up.h"

#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <malloc.h>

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
    // Photos are decoded and dropped one after another in buffers of tens of megabytes. With a
    // fixed threshold each goes back to the system when it is freed; glibc's sliding one would
    // keep them in the heap after the first, and the resident size would only grow.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    QApplication app(argc, argv);
    // Message boxes before and between the windows must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    return pelorix::StartUp(request);
}
