// Circles, sweeps and spirals: ranks measured from a centre in the picture's own pixels, so
// circles stay round on a wide picture.
#include "effects/effect_families.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pelorix::effects {

namespace {

constexpr float Pi = std::numbers::pi_v<float>;
constexpr int RingWidth = 24;
constexpr float SwirlArms = 4.0f;
constexpr float SwirlTwist = 1.5f;

// atan2(y, x) in (-pi, pi], within 2e-5 of it (Abramowitz and Stegun 4.4.49 on the octant):
// about five times quicker than the library's, and a hundred-thousandth of a turn is far below
// a 4K screen's pixel at any radius it has.
float Atan2(float y, float x) {
    const float ax = std::fabs(x), ay = std::fabs(y);
    const float big = std::max(ax, ay);
    if (big == 0)
        return 0;
    const float t = std::min(ax, ay) / big;
    const float s = t * t;
    float a = t * (0.9998660f +
                   s * (-0.3302995f + s * (0.1801410f + s * (-0.0851330f + s * 0.0208351f))));
    if (ay > ax)
        a = 0.5f * Pi - a;
    if (x < 0)
        a = Pi - a;
    return y < 0 ? -a : a;
}

struct Polar {
    float dx, dy;
    float radius() const { return std::sqrt(dx * dx + dy * dy); }
    // Clockwise from twelve o'clock (the picture's y runs down), in [0, 2 pi).
    float clockAngle() const {
        const float a = Atan2(dx, -dy);
        return a < 0 ? a + 2 * Pi : a;
    }
};

Polar From(int x, int y, float cx, float cy) {
    return {static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy};
}
Polar FromCentre(const RankGrid& g, int x, int y) {
    return From(x, y, 0.5f * static_cast<float>(g.width()), 0.5f * static_cast<float>(g.height()));
}

} // namespace

void RankCircle(RankGrid& g) {
    g.fillMirrored([&](int x, int y) { return FromCentre(g, x, y).radius(); });
}

void RankRings(RankGrid& g) {
    const float outer =
        0.5f * std::hypot(static_cast<float>(g.width()), static_cast<float>(g.height()));
    const double ringWidth = RingWidth * g.scale();
    g.fillMirrored([&](int x, int y) {
        const float r = FromCentre(g, x, y).radius();
        const auto ring = static_cast<int>(r / ringWidth);
        return static_cast<float>(ring % 2) + r / outer;
    });
}

void RankClock(RankGrid& g) {
    g.fill([&](int x, int y) { return FromCentre(g, x, y).clockAngle(); });
}

void RankDoubleClock(RankGrid& g) {
    g.fillHalfTurned([&](int x, int y) { return std::fmod(FromCentre(g, x, y).clockAngle(), Pi); });
}

void RankQuadCircles(RankGrid& g) {
    const float qw = 0.25f * static_cast<float>(g.width());
    const float qh = 0.25f * static_cast<float>(g.height());
    g.fill([&](int x, int y) {
        const float cx = 2 * x < g.width() ? qw : 3 * qw;
        const float cy = 2 * y < g.height() ? qh : 3 * qh;
        return From(x, y, cx, cy).radius();
    });
}

void RankSemicircle(RankGrid& g) {
    const auto w = static_cast<float>(g.width());
    const float cy = 0.5f * static_cast<float>(g.height());
    g.fill([&](int x, int y) { return From(x, y, w, cy).radius(); });
}

void RankSemicirclesIn(RankGrid& g) {
    const float cx = 0.5f * static_cast<float>(g.width());
    const auto h = static_cast<float>(g.height());
    g.fill([&](int x, int y) {
        return std::min(From(x, y, cx, 0).radius(), From(x, y, cx, h).radius());
    });
}

void RankSwirl(RankGrid& g) {
    const float outer =
        0.5f * std::hypot(static_cast<float>(g.width()), static_cast<float>(g.height()));
    // Four arms: half a turn moves each onto the opposite one.
    g.fillHalfTurned([&](int x, int y) {
        const Polar p = FromCentre(g, x, y);
        const float r = p.radius() / outer;
        // Curved arms lead the front: along each arm the picture runs ahead of the circle
        // by up to a third of the way, so the edge winds round the centre as it grows.
        const float turn = SwirlArms * p.clockAngle() / (2 * Pi) + SwirlTwist * r;
        return r + 0.35f * (turn - std::floor(turn));
    });
}

void RankKaleidoscope(RankGrid& g) {
    const float hw = 0.5f * static_cast<float>(g.width());
    const float hh = 0.5f * static_cast<float>(g.height());
    g.fillMirrored([&](int x, int y) {
        const Polar p = FromCentre(g, x, y);
        // Fold into one eighth of the rectangle: every shape appears mirrored eight times.
        float ax = std::fabs(p.dx) / hw;
        float ay = std::fabs(p.dy) / hh;
        if (ay > ax)
            std::swap(ax, ay);
        const float r = std::sqrt(ax * ax + ay * ay);
        const float a = Atan2(ay, ax) / (0.25f * Pi); // 0 on the axis, 1 on the diagonal
        const float petals = 0.5f + 0.5f * std::cos(3 * Pi * a + 5 * r);
        return r * (0.6f + 0.8f * petals);
    });
}

} // namespace pelorix::effects
