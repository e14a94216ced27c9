#include "scenes.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Renders rows in parallel; each pixel is the mean of a fixed grid of samples (3 x 3 at the
// design's size, 2 x 2 on a canvas twice as fine or finer), which keeps the fine filaments from
// flickering into harsh noise. `shade` takes design coordinates.
void RenderRows(Canvas& canvas, const std::function<Rgb(double, double)>& shade) {
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    const double k = canvas.scale();
    const int n = k >= 2.0 ? 2 : 3;
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            for (int y = int(w); y < canvas.height(); y += int(workers))
                for (int x = 0; x < canvas.width(); ++x) {
                    Rgb sum;
                    for (int sy = 0; sy < n; ++sy)
                        for (int sx = 0; sx < n; ++sx)
                            sum += shade((x + (sx + 0.5) / n) / k, (y + (sy + 0.5) / n) / k);
                    canvas.at(x, y) = sum * (1.0 / (n * n));
                }
        });
    }
    for (auto& t : threads)
        t.join();
}

// Smooth (continuous) escape count, or a negative value inside the set.
double Escape(std::complex<double> z, std::complex<double> c, int limit) {
    for (int i = 0; i < limit; ++i) {
        z = z * z + c;
        const double r2 = std::norm(z);
        if (r2 > 1e6)
            return i + 1.0 - std::log2(0.5 * std::log(r2));
    }
    return -1.0;
}

} // namespace

Canvas PaintMandelbrot(std::uint64_t, double scale) {
    Canvas canvas(PictureWidth, PictureHeight, scale);
    const Gradient palette{{0.0, hex(0x000764)},    {0.16, hex(0x206bcb)},   {0.42, hex(0xedffff)},
                           {0.6425, hex(0xffaa00)}, {0.8575, hex(0x300a02)}, {1.0, hex(0x000764)}};
    // A spiral in the valley between the main cardioid and its largest bulb.
    const std::complex<double> centre(-0.743269, 0.131263);
    const double span = 0.0035;
    const double pixel = span / PictureWidth;
    RenderRows(canvas, [&](double px, double py) {
        const std::complex<double> c(centre.real() + (px - 320.0) * pixel,
                                     centre.imag() - (py - 240.0) * pixel);
        const double mu = Escape({0.0, 0.0}, c, 2500);
        if (mu < 0.0)
            return hex(0x02030c);
        const double t = std::fmod(std::log(mu + 1.0) * 0.7 + 0.1, 1.0);
        return palette.at(t);
    });
    return canvas;
}

Canvas PaintJulia(std::uint64_t, double scale) {
    Canvas canvas(PictureWidth, PictureHeight, scale);
    const Gradient palette{{0.0, hex(0x06031c)},  {0.28, hex(0x3b1c70)}, {0.52, hex(0x2fa0b5)},
                           {0.72, hex(0xf4e6aa)}, {0.86, hex(0xe0703f)}, {1.0, hex(0x06031c)}};
    // A thin, glowing dendrite with calm space round it.
    const std::complex<double> c(-0.835, -0.2321);
    const double pixel = 2.95 / PictureWidth;
    RenderRows(canvas, [&](double px, double py) {
        const std::complex<double> z((px - 320.0) * pixel, (py - 240.0) * pixel);
        const double mu = Escape(z, c, 800);
        if (mu < 0.0)
            return hex(0x07041a);
        const double t = std::fmod(std::sqrt(mu) * 0.16, 1.0);
        return palette.at(t);
    });
    return canvas;
}
