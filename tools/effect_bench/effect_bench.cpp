// Times one frame of every effect at 640 x 480 on this thread, over the whole progress range of
// an entry and an exit, and prints a CSV table (milliseconds) and the worst median.
//
// Usage: effect-bench [frames-per-transition]
//        effect-bench --mean FRAMES EFFECT...   (mean entry and exit frame times, for
//                                                comparisons with per-frame averages)
// Each frame is drawn five times and its quickest run counts, so that a moment of preemption
// by another process does not pass for the effect's own worst case. The maps an effect builds
// once per transition are built before timing (as the image control does before its first
// pass); their build time goes to standard error.
#include "imagecontrol/effects/effect.h"
#include "show/effect_catalogue.h"

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

QImage TestPicture(QSize size) {
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(x & 255, y & 255, (x ^ y) & 255);
    }
    return picture;
}

struct Figures {
    double median = 0;
    double worst = 0;
    double mean = 0;
};

Figures Time(int effect, pelorix::EffectPhase phase, const QImage& picture, QImage& target,
             int frames) {
    constexpr int Repeats = 5;
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        pelorix::EffectFrame frame;
        frame.picture = &picture;
        frame.target = &target;
        frame.phase = phase;
        frame.progress = frames > 1 ? static_cast<double>(i) / (frames - 1) : 1.0;
        frame.seed = 12345;
        double best = 1e9;
        for (int r = 0; r < Repeats; ++r) {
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

int Means(int argc, char** argv, const QImage& picture, QImage& target) {
    const int frames = argc > 2 ? std::max(2, std::atoi(argv[2])) : 250;
    std::printf("effect,name,entry_mean_ms,exit_mean_ms\n");
    for (int i = 3; i < argc; ++i) {
        const int effect = std::atoi(argv[i]);
        pelorix::PrepareEffect(effect, picture.size(), 12345);
        const Figures entry = Time(effect, pelorix::EffectPhase::Entry, picture, target, frames);
        const Figures exit = Time(effect, pelorix::EffectPhase::Exit, picture, target, frames);
        std::printf("%d,%s,%.4f,%.4f\n", effect, qPrintable(pelorix::EffectName(effect)),
                    entry.mean, exit.mean);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const QSize size(640, 480);
    const QImage picture = TestPicture(size);
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    if (argc > 1 && std::string_view(argv[1]) == "--mean")
        return Means(argc, argv, picture, target);
    const int frames = argc > 1 ? std::max(2, std::atoi(argv[1])) : 120;
    std::printf("effect,name,entry_median_ms,entry_max_ms,exit_median_ms,exit_max_ms\n");
    double worstMedian = 0, worstMax = 0, worstBuild = 0;
    for (int effect = 0; effect < pelorix::EffectCount; ++effect) {
        const auto start = Clock::now();
        pelorix::PrepareEffect(effect, size, 12345);
        worstBuild = std::max(worstBuild, Ms(Clock::now() - start));
        const Figures entry = Time(effect, pelorix::EffectPhase::Entry, picture, target, frames);
        const Figures exit = Time(effect, pelorix::EffectPhase::Exit, picture, target, frames);
        std::printf("%d,%s,%.3f,%.3f,%.3f,%.3f\n", effect,
                    pelorix::EffectNames[static_cast<std::size_t>(effect)], entry.median,
                    entry.worst, exit.median, exit.worst);
        worstMedian = std::max({worstMedian, entry.median, exit.median});
        worstMax = std::max({worstMax, entry.worst, exit.worst});
    }
    std::fprintf(stderr, "worst max: %.3f ms; slowest map build: %.1f ms\n", worstMax, worstBuild);
    std::printf("worst median: %.3f ms\n", worstMedian);
    return 0;
}
