#include "integration/command_line.h"
#include "startup/entry/start_up.h"

#include <QApplication>
#include <QStringList>
#include <cstdio>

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
    QApplication app(argc, argv);
    // Message boxes before and between the windows must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    return pelorix::StartUp(request);
}
