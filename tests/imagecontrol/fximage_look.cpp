// A manual look at the image control: the saver window's four controls on a black window,
// playing a title step and a picture step while snapshots of the window are written as PNG
// files; prints the passes, the duration, the work per pass and the resident memory.
//
//   fximage_look OUT_FOLDER [PICTURE_FOLDER [EFFECT [GRAIN [LENGTH]]]]
// OUT_FOLDER "-" writes no snapshots, for measuring the processor time of the transitions.
#include "imagecontrol/fx_image.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

using pelorix::FXImage;

namespace {

long ResidentKb() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

struct Look {
    QWidget* window;
    QString out;
    int shot = 0;

    // Runs one showing or removal and snapshots the window at a few moments inside it.
    void play(const char* what, FXImage* control, bool entry, int snapshots) {
        const bool save = out != "-";
        if (!save)
            snapshots = 0;
        QElapsedTimer clock;
        const int gapMs = 120;
        for (int i = 1; i <= snapshots; ++i)
            QTimer::singleShot(i * gapMs, window, [this, what, control, i] {
                if (control->transitionRunning())
                    window->grab().save(QString("%1/%2-%3-%4.png")
                                            .arg(out)
                                            .arg(++shot, 2, 10, QChar('0'))
                                            .arg(what)
                                            .arg(i));
            });
        clock.start();
        entry ? control->setVisibleProperty(true) : control->Refresh();
        std::printf("%-14s passes %4d  took %6lld ms  work per pass %.3f ms  resident %ld kB\n",
                    what, control->lastPassCount(), static_cast<long long>(clock.elapsed()),
                    control->lastPassWorkMs(), ResidentKb());
        if (save)
            window->grab().save(
                QString("%1/%2-%3-end.png").arg(out).arg(++shot, 2, 10, QChar('0')).arg(what));
        QCoreApplication::processEvents();
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: fximage_look OUT [PICTURES [EFFECT [GRAIN [LENGTH]]]]\n");
        return 2;
    }
    const QString out = args.at(1);
    if (out != "-")
        QDir().mkpath(out);
    const QString pictures = args.size() > 2
                                 ? args.at(2)
                                 : QString(qgetenv("PELORIX_SOURCE_DIR")) + "/resources/pictures";
    const int effect = args.size() > 3 ? args.at(3).toInt() : 1;
    const int grain = args.size() > 4 ? args.at(4).toInt() : 10;
    const int length = args.size() > 5 ? args.at(5).toInt() : 2;

    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::black);
    window.setPalette(palette);
    window.resize(800, 600);
    window.show();
    const int h = window.width() / 2, v = window.height() / 2;

    FXImage* image[4];
    for (FXImage*& control : image) {
        control = new FXImage(&window);
        control->resize(640, 480);
        control->Move(h - 320, v - 240);
        control->setEntryEffect(effect);
        control->setExitEffect(effect);
        control->setEntryGrain(grain);
        control->setExitGrain(grain);
        control->setEntryLength(length);
        control->setExitLength(length);
        control->show();
    }
    image[1]->resize(441, 36);
    image[1]->Move(h - 320 + 200, v);
    image[0]->setEntryEffect(24);
    image[0]->setEntryGrain(10);
    image[0]->setExitEffect(23);
    image[0]->setExitGrain(2);
    image[0]->setExitLength(1);
    image[1]->setEntryEffect(24);
    image[1]->setExitEffect(23);
    image[1]->setEntryGrain(1);
    image[1]->setExitGrain(1);
    image[1]->setEntryLength(10);
    image[1]->setExitLength(10);
    QCoreApplication::processEvents();
    std::printf("resident with four empty controls: %ld kB\n", ResidentKb());

    Look look{&window, out};
    // A title step: the title zooms out, then its text strip over it.
    image[0]->setPictureFile(pictures + "/pelorix.jpg");
    image[0]->ZOrder(0);
    look.play("title", image[0], true, 4);
    image[1]->ZOrder(0);
    image[1]->setPictureFile(pictures + "/text1.jpg");
    look.play("text", image[1], true, 6);
    // A picture step: the picture is prepared hidden, the text and title leave, it arrives.
    image[2]->setVisibleProperty(false);
    image[2]->setPictureFile(pictures + "/pic2.jpg");
    image[1]->setExitSwitches(true);
    look.play("text-exit", image[1], false, 4);
    image[1]->setVisibleProperty(false);
    image[0]->setExitSwitches(true);
    look.play("title-exit", image[0], false, 2);
    image[0]->setVisibleProperty(false);
    image[2]->ZOrder(0);
    look.play("picture", image[2], true, 4);
    // The next picture arrives over it after it has left.
    image[3]->setVisibleProperty(false);
    image[3]->setPictureFile(pictures + "/pic3.jpg");
    image[2]->setExitSwitches(true);
    look.play("picture-exit", image[2], false, 4);
    image[2]->setVisibleProperty(false);
    image[3]->ZOrder(0);
    look.play("picture2", image[3], true, 4);
    std::printf("resident at the end: %ld kB\n", ResidentKb());
    return 0;
}
