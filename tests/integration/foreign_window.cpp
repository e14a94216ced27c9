// Test helper for the end-to-end tests: plays the screen-saver daemon's part by opening a
// plain window, printing its X window id on standard output and waiting to be killed.
// Usage: foreign_window [WIDTHxHEIGHT] [TITLE]
#include <QApplication>
#include <QWidget>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    QSize size(640, 480);
    if (args.size() > 1) {
        const QStringList parts = args[1].split(u'x');
        if (parts.size() == 2)
            size = QSize(parts[0].toInt(), parts[1].toInt());
    }
    QWidget window;
    window.setWindowTitle(args.size() > 2 ? args[2] : QStringLiteral("foreign window"));
    // Black, as the daemon paints its window, so a picture in it is easy to tell apart.
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(Qt::black));
    window.resize(size);
    window.show();
    std::printf("0x%llx\n", static_cast<unsigned long long>(window.winId()));
    std::fflush(stdout);
    return app.exec();
}
