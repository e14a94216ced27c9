// Times the frames of every effect over the whole progress range of an entry and an exit, and
// prints a CSV table (milliseconds), the worst figures and, as the floor no frame can beat, the
// time of one copy of a whole frame of the same size.
//
// Usage: effect-bench [--size WxH] [--photo] [--single-shot] [--threads N] [--only E,E...]
//                    [frames-per-transition]
//        effect-bench --pan [--size WxH] [--threads N] [frames]   (a photo's pan and zoom)
//        effect-bench --help
//        effect-bench --mean FRAMES EFFECT...   (mean entry and exit frame times at 640 x 480,
//                                                for comparisons with per-frame averages)
// --size is the screen: frames are drawn at the stage fitted to it (3840x2160: 2880 x 2160, 4.5
// pixels per design pixel), as the show draws them; the default is the design's 640 x 480. With
// --photo the frames are a photo show's: the whole screen, over the photo shown before.
// Without --single-shot each frame is drawn five times and its quickest run counts, so that a
// moment of preemption by another process does not pass for the effect's own worst case. With
// it each frame is drawn once, the processor's caches emptied before it, as in the show, where
// a frame follows the screen's other work. The maps an effect builds once per transition are
// built before timing (as the image control does before its first pass); the table gives their
// build time. Each effect's line is printed as soon as it is timed, also into a pipe or a file,
// so a long run shows its progress.
#include "effects/effect.h"
#include "effects/pan_zoom.h"
#include "effects/parallel_rows.h"
#include "effects/raster_ops.h"
#include "forms/stage_fit.h"
#include "show/effect_catalogue.h"

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
const QSize DesignStage(640, 480);

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

QImage TestPicture(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(x & 255, y & 255, (x ^ y) & 255);
    }
    return picture;
}

// Empties the caches: more than any processor's last level is read and written. The sweep is
// shared out over the drawing threads, so that the private caches of the cores the frame is
// drawn on are emptied too, not only the calling thread's, and a sweep costs a quarter of the
// time on four threads (a single-shot run sweeps once per frame).
void ColdCache() {
    constexpr std::size_t Chunk = 1u << 20;
    constexpr int Chunks = 128;
    static std::vector<unsigned char> sweep(Chunk * Chunks, 1);
    pelorix::effects::ForRowBands(
        0, Chunks, static_cast<long long>(Chunk), [](int first, int last) {
            unsigned char sum = 0;
            const std::size_t end = static_cast<std::size_t>(last) * Chunk;
            for (std::size_t i = static_cast<std::size_t>(first) * Chunk; i < end; i += 64) {
                sum = static_cast<unsigned char>(sum + sweep[i]);
                sweep[i] = sum;
            }
        });
}

struct Options {
    QSize screen = DesignStage;
    bool singleShot = false;
    bool photo = false;
    bool pan = false;
    int frames = 120;
    std::vector<int> only; // the effects to time; all when empty
};

struct Figures {
    double median = 0;
    double worst = 0;
    double mean = 0;
};

Figures Time(int effect, pelorix::EffectPhase phase, const QImage& picture, QImage& target,
             int frames, double scale, bool singleShot, const QImage* backdrop = nullptr) {
    const int repeats = singleShot ? 1 : 5;
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        pelorix::EffectFrame frame;
        frame.picture = &picture;
        frame.target = &target;
        frame.phase = phase;
        frame.progress = frames > 1 ? static_cast<double>(i) / (frames - 1) : 1.0;
        frame.seed = 12345;
        frame.scale = scale;
        frame.backdrop = backdrop;
        double best = 1e9;
        for (int r = 0; r < repeats; ++r) {
            if (singleShot)
                ColdCache();
            const auto start = Clock::now();
            pelorix::DrawEffectFrame(effect, frame);
            best = std::min(best, Ms(Clock::now() - start));
        }
        times.push_back(best);
    }
    double sum = 0;
    for (double t : times)
        sum += t;
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back(), sum / static_cast<double>(times.size())};
}

// One copy of a whole frame, the caches emptied first: the least any full frame costs. The
// median of fifteen, on the calling thread alone or by bands of rows on the drawing threads as
// the effects draw (a frame drawn on four threads can beat the one-thread copy).
double CopyFloor(const QImage& picture, QImage& target, bool banded) {
    const auto bytesPerLine = static_cast<std::size_t>(target.bytesPerLine());
    const pelorix::effects::PixelRows targetRows(target);
    const pelorix::effects::ConstPixelRows pictureRows(picture);
    const auto copyRows = [&](int first, int last) {
        std::memcpy(targetRows[first], pictureRows[first],
                    bytesPerLine * static_cast<std::size_t>(last - first));
    };
    std::vector<double> times;
    for (int i = 0; i < 15; ++i) {
        ColdCache();
        const auto start = Clock::now();
        if (banded)
            pelorix::effects::ForRowBands(0, target.height(), target.width(), copyRows);
        else
            copyRows(0, target.height());
        times.push_back(Ms(Clock::now() - start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The frames of a pan and zoom over a 3:2 photo fitted to the screen, decoded for the pan, as
// the photo show draws them each frame of the display while the photo rests.
int Pan(const Options& options) {
    const QSize screen = options.screen;
    const int placeWidth = std::min(screen.width(), screen.height() * 3 / 2);
    const QRect place(QPoint((screen.width() - placeWidth) / 2, 0),
                      QSize(placeWidth, placeWidth * 2 / 3));
    const QSize decode = pelorix::PanDecodeArea(screen);
    const QImage photo = TestPicture(QSize(std::min(decode.width(), decode.height() * 3 / 2),
                                           std::min(decode.height(), decode.width() * 2 / 3)));
    QImage target(screen, QImage::Format_RGB32);
    target.fill(0xFF000000u);
    const pelorix::PanZoom pan = pelorix::ChoosePanZoom(photo.size(), place.size(), 3, true);
    std::vector<double> times;
    for (int i = 0; i < options.frames; ++i) {
        const auto start = Clock::now();
        pelorix::DrawPanZoom(photo, pan.at(static_cast<double>(i) / (options.frames - 1)), target,
                             place);
        times.push_back(Ms(Clock::now() - start));
    }
    std::sort(times.begin(), times.end());
    std::printf("pan and zoom of a %dx%d photo into %dx%d of a %dx%d screen, %d threads: median "
                "%.3f ms, max %.3f ms a frame (%d frames)\n",
                photo.width(), photo.height(), place.width(), place.height(), screen.width(),
                screen.height(), pelorix::EffectThreads(), times[times.size() / 2], times.back(),
                options.frames);
    return 0;
}

int Means(int argc, char** argv) {
    const QImage picture = TestPicture(DesignStage);
    QImage target(DesignStage, QImage::Format_ARGB32_Premultiplied);
    const int frames = argc > 2 ? std::max(2, std::atoi(argv[2])) : 250;
    std::printf("effect,name,entry_mean_ms,exit_mean_ms\n");
    for (int i = 3; i < argc; ++i) {
        const int effect = std::atoi(argv[i]);
        pelorix::PrepareEffect(effect, picture.size(), 12345);
        const Figures entry =
            Time(effect, pelorix::EffectPhase::Entry, picture, target, frames, 1.0, false);
        const Figures exit =
            Time(effect, pelorix::EffectPhase::Exit, picture, target, frames, 1.0, false);
        std::printf("%d,%s,%.4f,%.4f\n", effect, qPrintable(pelorix::EffectName(effect)),
                    entry.mean, exit.mean);
    }
    return 0;
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "--single-shot") {
            options.singleShot = true;
        } else if (arg == "--photo") {
            options.photo = true;
        } else if (arg == "--pan") {
            options.pan = true;
        } else if (arg == "--size" && i + 1 < argc) {
            int w = 0, h = 0;
            if (std::sscanf(argv[++i], "%dx%d", &w, &h) != 2 || w < 16 || h < 16)
                return false;
            options.screen = QSize(w, h);
        } else if (arg == "--only" && i + 1 < argc) {
            for (const QByteArray& number : QByteArray(argv[++i]).split(','))
                options.only.push_back(number.toInt());
        } else if (arg == "--threads" && i + 1 < argc) {
            pelorix::SetEffectThreads(std::atoi(argv[++i]));
        } else if (!arg.empty() && arg[0] != '-') {
            options.frames = std::max(2, std::atoi(argv[i]));
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

const char Usage[] =
    "usage: effect-bench [--size WxH] [--photo] [--single-shot] [--threads N] [--only E,E...] "
    "[frames-per-transition]\n"
    "       effect-bench --mean FRAMES EFFECT...\n"
    "       effect-bench --pan [--size WxH] [--threads N] [frames]\n"
    "  --size WxH      the screen; frames are drawn at the stage fitted to it (default 640x480)\n"
    "  --photo         a photo show's frames: the whole screen, over the photo before\n"
    "  --single-shot   each frame drawn once, the caches emptied before it (default: best of 5)\n"
    "  --threads N     drawing threads, 1 to 16 (default: up to 4)\n"
    "  --only E,E...   time only these effect numbers\n"
    "  frames-per-transition  default 120, for the entry and again for the exit\n";

int main(int argc, char** argv) {
    // Line by line also into a pipe or a file: a full run at 4K takes minutes.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 1 && std::string_view(argv[1]) == "--mean")
        return Means(argc, argv);
    if (argc > 1 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(Usage, stdout);
        return 0;
    }
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(Usage, stderr);
        return 2;
    }
    if (options.pan)
        return Pan(options);
    // A photo's control covers the screen in its own pixels (one per design pixel).
    const QSize size =
        options.photo ? options.screen
                      : pelorix::FitStage(DesignStage, QRect(QPoint(0, 0), options.screen)).size();
    const double scale =
        options.photo ? 1.0 : static_cast<double>(size.width()) / DesignStage.width();
    const QImage picture = TestPicture(size);
    const QImage before = picture.mirrored(true, true);
    const QImage* backdrop = options.photo ? &before : nullptr;
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    std::printf("# screen %dx%d, %s %dx%d (%.3g pixels per design pixel), %s, %d threads\n",
                options.screen.width(), options.screen.height(),
                options.photo ? "photo frames (entries over the photo before)" : "stage",
                size.width(), size.height(), scale,
                options.singleShot ? "single-shot, caches emptied" : "best of five",
                pelorix::EffectThreads());
    std::printf("effect,name,entry_median_ms,entry_max_ms,exit_median_ms,exit_max_ms,map_ms\n");
    double worstMedian = 0, worstMax = 0, worstBuild = 0;
    int slowestMedian = 0, slowestMax = 0, slowestBuild = 0;
    for (int effect = 0; effect < pelorix::EffectCount; ++effect) {
        if (!options.only.empty() &&
            std::find(options.only.begin(), options.only.end(), effect) == options.only.end())
            continue;
        if (options.singleShot)
            ColdCache();
        const auto start = Clock::now();
        pelorix::PrepareEffect(effect, size, 12345, scale);
        const double build = Ms(Clock::now() - start);
        const Figures entry = Time(effect, pelorix::EffectPhase::Entry, picture, target,
                                   options.frames, scale, options.singleShot, backdrop);
        const Figures exit = Time(effect, pelorix::EffectPhase::Exit, picture, target,
                                  options.frames, scale, options.singleShot);
        std::printf("%d,%s,%.3f,%.3f,%.3f,%.3f,%.1f\n", effect,
                    pelorix::EffectNames[static_cast<std::size_t>(effect)], entry.median,
                    entry.worst, exit.median, exit.worst, build);
        const double median = std::max(entry.median, exit.median);
        const double worst = std::max(entry.worst, exit.worst);
        if (median > worstMedian) {
            worstMedian = median;
            slowestMedian = effect;
        }
        if (worst > worstMax) {
            worstMax = worst;
            slowestMax = effect;
        }
        if (build > worstBuild) {
            worstBuild = build;
            slowestBuild = effect;
        }
    }
    std::printf("full-frame copy (floor): %.3f ms on one thread, %.3f ms by bands on %d threads\n",
                CopyFloor(picture, target, false), CopyFloor(picture, target, true),
                pelorix::EffectThreads());
    std::printf("worst median: %.3f ms (effect %d)\n", worstMedian, slowestMedian);
    std::printf("worst max: %.3f ms (effect %d)\n", worstMax, slowestMax);
    std::printf("slowest map build: %.1f ms (effect %d)\n", worstBuild, slowestBuild);
    return 0;
}
