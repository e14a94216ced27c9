// Draws every picture Pelorix ships: the title, the six text strips, nine full pictures, the
// closing text, the setup banner, the about picture and the icon, the last three also twice as
// large for screens of twice the pixel density ("@2x").
//
//   QT_QPA_PLATFORM=offscreen picture-generator OUTDIR [SEED] [--scale K]
//
// The show's pictures are laid out for 640 x 480 and drawn at K pixels per design pixel: 4.5 by
// default, so that a stage fitted to a 3840 x 2160 screen (2880 x 2160) shows them pixel for
// pixel; smaller screens scale them down. The same seed and scale give the same files, so the
// committed pictures can be remade at will.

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
    Canvas (*paint)(std::uint64_t, double);
};

// Pixels per design pixel of the shipped show pictures: 2880 x 2160 full pictures.
constexpr double ShipScale = 4.5;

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
    QStringList args = app.arguments();
    double scale = ShipScale;
    bool ok = true;
    const qsizetype scaleAt = args.indexOf(QStringLiteral("--scale"));
    if (scaleAt > 0 && scaleAt + 1 < args.size()) {
        scale = args[scaleAt + 1].toDouble(&ok);
        args.remove(scaleAt, 2);
    }
    if (!ok || !(scale >= 1.0 && scale <= 8.0) || args.size() < 2 || args.size() > 3) {
        err << "usage: picture-generator OUTDIR [SEED] [--scale K]   (K from 1 to 8)\n";
        return 2;
    }
    const QString outDir = args[1];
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

    const QImage title = PaintTitle(seed, scale);
    write(QStringLiteral("pelorix.jpg"), title);
    for (const Caption& caption : Captions)
        write(QString::fromUtf8(caption.file),
              PaintTextStrip(title, QString::fromUtf8(caption.text), scale));
    std::uint64_t sceneSeed = seed;
    for (const Scene& scene : FullPictures) {
        ++sceneSeed; // each picture its own seed, so changing one leaves the others alone
        write(QString::fromUtf8(scene.file), scene.paint(sceneSeed, scale).toImage(sceneSeed));
    }
    write(QStringLiteral("text16.jpg"), PaintClosing(seed, QString::fromUtf8(ClosingLine), scale));
    // The dialogs' pictures at their design size and at twice it.
    for (const double density : {1.0, 2.0}) {
        const QString suffix = density == 1.0 ? QString() : QStringLiteral("@2x");
        write(QStringLiteral("banner%1.jpg").arg(suffix), PaintBanner(seed + 100, density));
        write(QStringLiteral("about%1.jpg").arg(suffix), PaintAbout(seed + 101, density));
        write(QStringLiteral("pelorix%1.png").arg(suffix), PaintIcon(density));
    }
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
