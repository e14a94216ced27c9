// Draws every picture Pelorix ships: the title, the six text strips, nine full pictures, the
// closing text, the setup banner, the about picture and the icon.
//
//   QT_QPA_PLATFORM=offscreen picture-generator OUTDIR [SEED]
//
// The same seed gives the same files, so the committed pictures can be remade at will.

#include "lettering.h"
#include "scenes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTextStream>

#include <cstdint>

namespace {

struct Scene {
    const char* file;
    Canvas (*paint)(std::uint64_t);
};

// The full pictures of the script, in the order the show plays them.
const Scene FullPictures[] = {
    {"pic2.jpg", PaintMountainLake}, {"pic3.jpg", PaintCloudSky}, {"pic5.jpg", PaintMandelbrot},
    {"pic6.jpg", PaintJulia},        {"pic8.jpg", PaintAurora},   {"pic10.jpg", PaintSeascape},
    {"pic12.jpg", PaintDunes},       {"pic14.jpg", PaintNebula},  {"pic15.jpg", PaintLightRibbons},
};

struct Caption {
    const char* file;
    const char* text;
};

// Each strip introduces the picture(s) that follow it in the script.
const Caption Captions[] = {
    {"text1.jpg", "Of mountains, lakes and open skies"},
    {"text4.jpg", "Endless shapes from one simple rule"},
    {"text7.jpg", "Northern lights dance over the snow"},
    {"text9.jpg", "The sea keeps the last light of day"},
    {"text11.jpg", "Wind shapes the dunes, grain by grain"},
    {"text13.jpg", "Far out, where the stars are born"},
};

const char* const ClosingLine = "Rest now \u2014 the light will come again";

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 3) {
        err << "usage: picture-generator OUTDIR [SEED]\n";
        return 2;
    }
    const QString outDir = args[1];
    bool ok = true;
    const std::uint64_t seed = args.size() == 3 ? args[2].toULongLong(&ok) : 1995;
    if (!ok || !QDir().mkpath(outDir)) {
        err << "picture-generator: bad seed or output folder\n";
        return 2;
    }

    int failures = 0;
    auto write = [&](const QString& name, const QImage& image) {
        const QString path = QDir(outDir).filePath(name);
        const bool png = name.endsWith(QLatin1String(".png"));
        if (!image.save(path, png ? "PNG" : "JPEG", png ? -1 : 90)) {
            err << "picture-generator: cannot write " << path << "\n";
            ++failures;
            return;
        }
        out << name << "  " << image.width() << "x" << image.height() << "  "
            << QFileInfo(path).size() << " bytes\n";
        out.flush();
    };

    const QImage title = PaintTitle(seed);
    write(QStringLiteral("pelorix.jpg"), title);
    for (const Caption& caption : Captions)
        write(QString::fromUtf8(caption.file),
              PaintTextStrip(title, QString::fromUtf8(caption.text)));
    std::uint64_t sceneSeed = seed;
    for (const Scene& scene : FullPictures) {
        ++sceneSeed; // each picture its own seed, so changing one leaves the others alone
        write(QString::fromUtf8(scene.file), scene.paint(sceneSeed).toImage(sceneSeed));
    }
    write(QStringLiteral("text16.jpg"), PaintClosing(seed, QString::fromUtf8(ClosingLine)));
    write(QStringLiteral("banner.jpg"), PaintBanner(seed + 100));
    write(QStringLiteral("about.jpg"), PaintAbout(seed + 101));
    write(QStringLiteral("pelorix.png"), PaintIcon());
    const QString svgPath = QDir(outDir).filePath(QStringLiteral("pelorix.svg"));
    QFile svg(svgPath);
    if (svg.open(QIODevice::WriteOnly | QIODevice::Truncate) && svg.write(IconSvg().toUtf8()) > 0) {
        svg.close();
        out << "pelorix.svg  " << QFileInfo(svgPath).size() << " bytes\n";
    } else {
        err << "picture-generator: cannot write " << svgPath << "\n";
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
