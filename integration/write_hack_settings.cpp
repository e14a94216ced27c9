// Build step: writes the X screen-saver daemon's settings file for this hack.
#include "integration/hack_settings.h"

#include <QSaveFile>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_hack_settings OUTPUT.xml\n");
        return 2;
    }
    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(pelorix::HackSettingsXml()) < 0 ||
        !file.commit()) {
        std::fprintf(stderr, "write_hack_settings: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
