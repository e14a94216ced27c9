#include "show_fixture.h"

#include "settings/globals.h"

#include <QImage>
#include <QStringList>

namespace pelorix::test {

void WritePictures(const QString& dir) {
    const QStringList full = {"pelorix.jpg", "pic2.jpg",  "pic3.jpg",  "pic5.jpg",  "pic6.jpg",
                              "pic8.jpg",    "pic10.jpg", "pic12.jpg", "pic14.jpg", "pic15.jpg"};
    const QStringList strips = {"text1.jpg",  "text4.jpg",  "text7.jpg", "text9.jpg",
                                "text11.jpg", "text13.jpg", "text16.jpg"};
    int shade = 40;
    for (const QString& name : full) {
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(QColor(shade, 100, 200 - shade / 2));
        image.save(dir + name, "JPEG");
        shade += 15;
    }
    for (const QString& name : strips) {
        QImage image(441, 36, QImage::Format_RGB32);
        // The shade runs on from the full pictures, 190 to 280 here; the remainder keeps
        // red-green-blue values legal, so 265 becomes 10.
        image.fill(QColor(200, shade % 255, 60));
        image.save(dir + name, "JPEG");
        shade += 15;
    }
}

void ResetShowGlobals(const QString& pictureDir) {
    // Comes first so that the show's own values below are not overwritten.
    ResetGlobals();
    imageDir = pictureDir;
    pwdEnabled = QStringLiteral("False");
    tmrSpeed = 1;
    effectNum = 0;
    effGrain = 32000;
    effSpeed = 0;
    endShow = false;
    stopNow = false;
    // Leaves the grace pending, so one counted movement is tolerated.
    ignoreFirstMove = true;
    pauseBusy = false;
}

} // namespace pelorix::test
