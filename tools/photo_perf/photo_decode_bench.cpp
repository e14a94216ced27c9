// photo-decode-bench FILE [WxH ...]: the time DecodePhoto takes for FILE fitted inside each
// screen size (median of 20 runs), the size it gives, and the DCT scale a JPEG is decoded at.
#include "photos/jpeg_decoder.h"
#include "photos/photo_decoder.h"
#include "photos/photo_fit.h"

#include <QElapsedTimer>
#include <QCoreApplication>
#include <QImageReader>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace pelorix;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // no display needed
    if (argc < 2) {
        std::fprintf(stderr, "usage: photo-decode-bench FILE [WxH ...]\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    QStringList sizes;
    for (int i = 2; i < argc; ++i)
        sizes << QString::fromLocal8Bit(argv[i]);
    if (sizes.isEmpty())
        sizes = {QStringLiteral("1920x1080"), QStringLiteral("3840x2160")};
    const QSize stored = QImageReader(file).size();
    constexpr int Runs = 20;
    for (const QString& spec : sizes) {
        const QSize area(spec.section(QLatin1Char('x'), 0, 0).toInt(),
                         spec.section(QLatin1Char('x'), 1, 1).toInt());
        std::vector<double> ms;
        QSize shown;
        for (int run = 0; run < Runs; ++run) {
            QElapsedTimer clock;
            clock.start();
            const QImage image = DecodePhoto(file, area);
            ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            shown = image.size();
        }
        std::sort(ms.begin(), ms.end());
        const double median = (ms[Runs / 2 - 1] + ms[Runs / 2]) / 2;
        std::printf("decode %dx%d (%.1f megapixels) fitted to %s: %dx%d (JPEG at %d/8), "
                    "median %.1f ms (fastest %.1f, slowest %.1f, %d runs)\n",
                    stored.width(), stored.height(), stored.width() * stored.height() / 1e6,
                    qPrintable(spec), shown.width(), shown.height(),
                    JpegScaleEighths(stored, FitInside(stored, area)), median, ms.front(),
                    ms.back(), Runs);
    }
    return 0;
}
