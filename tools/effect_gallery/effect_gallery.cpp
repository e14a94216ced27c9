// Contact sheets of every effect: one row per effect (number and name), columns with the entry
// at 20, 40, 60 and 80 % and the exit at 50 %, over black (what lies beneath).
//
// Usage: effect-gallery OUT.png [first last] [--size WxH [--detail]]
// Writes OUT.png with every row, and OUT-1.png, OUT-2.png ... with a readable page each.
// --size draws the frames at the stage fitted to a screen of that size (3840x2160: 2880 x 2160,
// 4.5 pixels per design pixel), as the show does; --detail then shows a part of each frame
// pixel for pixel (the part round the picture's centre) instead of the whole frame shrunk.
// The pictures are the shipped ones (resources/pictures); a generated one stands in if they
// are missing.
#include "effects/effect.h"
#include "forms/stage_fit.h"
#include "show/effect_catalogue.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <cstdio>
#include <vector>

namespace {

constexpr int ThumbWidth = 160;
constexpr int ThumbHeight = 120;
constexpr int LabelWidth = 190;
constexpr int Gap = 8;
constexpr int HeaderHeight = 28;
constexpr int RowsPerPage = 20;
const QSize DesignSize(640, 480);
// The frames' size, and how many of their pixels a design pixel is.
QSize PictureSize = DesignSize;
double Scale = 1.0;
bool Detail = false;

struct Column {
    pelorix::EffectPhase phase;
    double progress;
    const char* title;
};
const Column Columns[] = {{pelorix::EffectPhase::Entry, 0.2, "entry 20 %"},
                          {pelorix::EffectPhase::Entry, 0.4, "entry 40 %"},
                          {pelorix::EffectPhase::Entry, 0.6, "entry 60 %"},
                          {pelorix::EffectPhase::Entry, 0.8, "entry 80 %"},
                          {pelorix::EffectPhase::Exit, 0.5, "exit 50 %"}};
constexpr int ColumnCount = static_cast<int>(std::size(Columns));

QImage GeneratedPicture() {
    QImage picture(DesignSize, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&picture);
    QLinearGradient sky(0, 0, 0, PictureSize.height());
    sky.setColorAt(0, QColor(40, 90, 200));
    sky.setColorAt(1, QColor(250, 190, 90));
    p.fillRect(picture.rect(), sky);
    p.setBrush(QColor(250, 240, 200));
    p.drawEllipse(QPoint(460, 150), 60, 60);
    p.setBrush(QColor(30, 110, 50));
    p.drawRect(0, 330, 640, 150);
    p.setPen(QPen(Qt::white, 6));
    p.drawLine(0, 0, 640, 480);
    p.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("TOP LEFT"));
    p.end();
    return picture.scaled(PictureSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage LoadPicture(const QString& name) {
    QImage picture(QStringLiteral(PELORIX_SOURCE_DIR "/resources/pictures/") + name);
    if (picture.isNull())
        return {};
    return picture.scaled(PictureSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::vector<QImage> Pictures() {
    std::vector<QImage> pictures;
    for (const char* name : {"pic2.jpg", "pic3.jpg", "pic5.jpg", "pic6.jpg", "pic8.jpg"}) {
        QImage picture = LoadPicture(QString::fromLatin1(name));
        if (!picture.isNull())
            pictures.push_back(picture);
    }
    if (pictures.empty())
        pictures.push_back(GeneratedPicture());
    return pictures;
}

int RowHeight() {
    return ThumbHeight + Gap;
}
int SheetWidth() {
    return LabelWidth + ColumnCount * (ThumbWidth + Gap) + Gap;
}

QImage Sheet(const std::vector<QImage>& pictures, int first, int last) {
    QImage sheet(SheetWidth(), HeaderHeight + (last - first + 1) * RowHeight() + Gap,
                 QImage::Format_RGB32);
    sheet.fill(QColor(24, 24, 24));
    QPainter p(&sheet);
    QFont font = p.font();
    font.setPixelSize(14);
    p.setFont(font);
    p.setPen(Qt::white);
    for (int c = 0; c < ColumnCount; ++c)
        p.drawText(QRect(LabelWidth + c * (ThumbWidth + Gap), 0, ThumbWidth, HeaderHeight),
                   Qt::AlignCenter, QString::fromLatin1(Columns[c].title));
    QImage frame(PictureSize, QImage::Format_ARGB32_Premultiplied);
    for (int effect = first; effect <= last; ++effect) {
        const int top = HeaderHeight + (effect - first) * RowHeight();
        p.setPen(Qt::white);
        p.drawText(QRect(Gap, top, LabelWidth - 2 * Gap, ThumbHeight),
                   Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
                   QStringLiteral("%1  %2").arg(effect).arg(pelorix::EffectName(effect)));
        const QImage& picture = pictures[static_cast<std::size_t>(effect) % pictures.size()];
        for (int c = 0; c < ColumnCount; ++c) {
            pelorix::EffectFrame f;
            f.picture = &picture;
            f.target = &frame;
            f.phase = Columns[c].phase;
            f.progress = Columns[c].progress;
            f.seed = 7;
            f.scale = Scale;
            // Over black, as the show draws it.
            f.empty = 0xFF000000u;
            pelorix::DrawEffectFrame(effect, f);
            const QRect place(LabelWidth + c * (ThumbWidth + Gap), top, ThumbWidth, ThumbHeight);
            if (Detail) {
                // Pixel for pixel: a part a third of the way in, where most effects have an
                // edge somewhere between their start and their end.
                const QRect part(QPoint(PictureSize.width() / 3 - ThumbWidth / 2,
                                        PictureSize.height() / 3 - ThumbHeight / 2),
                                 place.size());
                p.drawImage(place.topLeft(), frame, part);
            } else {
                p.drawImage(place, frame.scaled(place.size(), Qt::IgnoreAspectRatio,
                                                Qt::SmoothTransformation));
            }
        }
    }
    return sheet;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments();
    const qsizetype sizeAt = args.indexOf(QStringLiteral("--size"));
    if (sizeAt > 0 && sizeAt + 1 < args.size()) {
        const QStringList wh = args[sizeAt + 1].split(QLatin1Char('x'));
        const QSize screen(wh.value(0).toInt(), wh.value(1).toInt());
        if (screen.isEmpty()) {
            std::fprintf(stderr, "effect-gallery: --size WxH\n");
            return 2;
        }
        PictureSize = pelorix::FitStage(DesignSize, QRect(QPoint(0, 0), screen)).size();
        Scale = static_cast<double>(PictureSize.width()) / DesignSize.width();
        args.remove(sizeAt, 2);
    }
    Detail = args.removeAll(QStringLiteral("--detail")) > 0;
    if (args.size() < 2) {
        std::fprintf(stderr,
                     "usage: effect-gallery OUT.png [first last] [--size WxH [--detail]]\n");
        return 2;
    }
    const QString out = args[1];
    const int first =
        args.size() > 3 ? std::clamp(args[2].toInt(), 0, pelorix::EffectCount - 1) : 0;
    const int last = args.size() > 3 ? std::clamp(args[3].toInt(), first, pelorix::EffectCount - 1)
                                     : pelorix::EffectCount - 1;
    const auto pictures = Pictures();
    if (!Sheet(pictures, first, last).save(out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    const QFileInfo info(out);
    const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName();
    int page = 1;
    for (int from = first; from <= last; from += RowsPerPage, ++page) {
        const QString name = QStringLiteral("%1-%2.png").arg(stem).arg(page);
        if (!Sheet(pictures, from, std::min(last, from + RowsPerPage - 1)).save(name)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            return 1;
        }
    }
    std::printf("wrote %s and %d pages\n", qPrintable(out), page - 1);
    return 0;
}
