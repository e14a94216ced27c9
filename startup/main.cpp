#include "startup/start_up.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Message boxes before and between the windows must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    return pelorix::StartUp(QCoreApplication::arguments().mid(1).join(QLatin1Char(' ')));
}
