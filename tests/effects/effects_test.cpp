// The effect engine over every effect number: first and last frames exact, coverage that never
// goes backwards, seeds that make random effects repeatable, and the numbers that stand in for
// others.
#include "effects/effect.h"
#include "effects/rank_map.h"
#include "show/effect_catalogue.h"

#include <QImage>
#include <QtTest>

using namespace pelorix;

namespace {

// Odd sizes so that halves, bands and blocks never divide evenly.
const QSize Size(161, 119);
constexpr int Steps = 40;

QImage Picture(QSize size = Size) {
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(x & 255, y & 255, (x * 7 + y * 13) & 255);
    }
    return picture;
}

QImage Frame(int effect, const QImage& picture, EffectPhase phase, double progress,
             std::uint32_t seed = 1, double scale = 1.0, QRect clip = {}, std::uint32_t empty = 0,
             const QImage* backdrop = nullptr) {
    // Garbage in the target shows up wherever a frame forgets to write a pixel.
    QImage target(picture.size(), QImage::Format_ARGB32_Premultiplied);
    target.fill(0xDEADBEEF);
    EffectFrame frame;
    frame.picture = &picture;
    frame.target = &target;
    frame.phase = phase;
    frame.progress = progress;
    frame.seed = seed;
    frame.scale = scale;
    frame.clip = clip;
    frame.empty = empty;
    frame.backdrop = backdrop;
    DrawEffectFrame(effect, frame);
    return target;
}

// The frame over a backdrop, into a target holding garbage.
QImage FrameOver(int effect, const QImage& picture, const QImage& backdrop, EffectPhase phase,
                 double progress, double scale, QRect clip = {}) {
    return Frame(effect, picture, phase, progress, 7, scale, clip, 0xFF000000u, &backdrop);
}

// An opaque backdrop unlike the picture anywhere.
QImage Backdrop(QSize size) {
    QImage backdrop(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(backdrop.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(255 - (x * 3 & 127), 128 + ((x + y) & 127), 255 - (y & 255));
    }
    return backdrop;
}

QRegion Change(int effect, const QImage& picture, EffectPhase phase, double from, double to) {
    EffectFrame frame;
    frame.picture = &picture;
    frame.phase = phase;
    frame.progress = to;
    frame.seed = 1;
    return EffectChange(effect, frame, from);
}

QImage Transparent(QSize size = Size) {
    QImage empty(size, QImage::Format_ARGB32_Premultiplied);
    empty.fill(0);
    return empty;
}

// Pixels drawn (opaque); every pixel is either fully drawn or transparent.
qsizetype Covered(const QImage& frame) {
    qsizetype count = 0;
    for (int y = 0; y < frame.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        for (int x = 0; x < frame.width(); ++x)
            count += qAlpha(line[x]) != 0;
    }
    return count;
}

// Where the covered pixels lie: their centroid relative to the centre, in shares of the size
// (-0.5 .. 0.5 on each axis).
QPointF CoveredCentroid(const QImage& frame) {
    double sx = 0, sy = 0;
    qsizetype n = 0;
    for (int y = 0; y < frame.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            sx += x + 0.5;
            sy += y + 0.5;
            ++n;
        }
    }
    if (n == 0)
        return {};
    return {sx / static_cast<double>(n) / frame.width() - 0.5,
            sy / static_cast<double>(n) / frame.height() - 0.5};
}

void AllEffects() {
    QTest::addColumn<int>("effect");
    for (int effect = 0; effect < EffectCount; ++effect)
        QTest::addRow("%d %s", effect, EffectNames[static_cast<std::size_t>(effect)]) << effect;
}

} // namespace

class EffectsTest : public QObject {
    Q_OBJECT
  private slots:
    void endFrames_data() { AllEffects(); }
    void endFrames() {
        QFETCH(int, effect);
        const QImage picture = Picture();
        QCOMPARE(Frame(effect, picture, EffectPhase::Entry, 0), Transparent());
        QCOMPARE(Frame(effect, picture, EffectPhase::Entry, 1), picture);
        QCOMPARE(Frame(effect, picture, EffectPhase::Exit, 0), picture);
        QCOMPARE(Frame(effect, picture, EffectPhase::Exit, 1), Transparent());
    }

    void coverageNeverGoesBack_data() { AllEffects(); }
    void coverageNeverGoesBack() {
        QFETCH(int, effect);
        const QImage picture = Picture();
        const bool inPlace = EffectTraitsOf(effect).uncoversInPlace;
        for (EffectPhase phase : {EffectPhase::Entry, EffectPhase::Exit}) {
            const bool entry = phase == EffectPhase::Entry;
            QImage previous = Frame(effect, picture, phase, 0);
            for (int step = 1; step <= Steps; ++step) {
                const QImage frame =
                    Frame(effect, picture, phase, static_cast<double>(step) / Steps);
                for (int y = 0; y < frame.height(); ++y) {
                    const auto* now = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
                    const auto* before = reinterpret_cast<const QRgb*>(previous.constScanLine(y));
                    const auto* source = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
                    for (int x = 0; x < frame.width(); ++x) {
                        // Whatever a frame draws is the picture's own pixel or transparent.
                        if (now[x] != 0 && inPlace && now[x] != source[x])
                            QFAIL(qPrintable(QStringLiteral("pixel (%1,%2) moved at step %3")
                                                 .arg(x)
                                                 .arg(y)
                                                 .arg(step)));
                        if (!inPlace)
                            continue;
                        // In-place effects: a pixel once shown stays (entry); once gone, it
                        // stays gone (exit).
                        const bool lost =
                            entry ? before[x] != 0 && now[x] == 0 : before[x] == 0 && now[x] != 0;
                        if (lost)
                            QFAIL(qPrintable(QStringLiteral("pixel (%1,%2) went back at step %3")
                                                 .arg(x)
                                                 .arg(y)
                                                 .arg(step)));
                    }
                }
                // Moving effects may move pixels, but the area they cover only grows during
                // an entry and only shrinks during an exit.
                const qsizetype area = Covered(frame), lastArea = Covered(previous);
                if (entry ? area < lastArea : area > lastArea)
                    QFAIL(qPrintable(QStringLiteral("covered area %1 after %2 at step %3")
                                         .arg(area)
                                         .arg(lastArea)
                                         .arg(step)));
                previous = frame;
            }
        }
    }

    void progressesBetweenTheEnds_data() { AllEffects(); }
    void progressesBetweenTheEnds() {
        QFETCH(int, effect);
        if (EffectExtent(effect, Size) == 0)
            QSKIP("an effect without passes has no frames in between");
        const QImage picture = Picture();
        const QImage half = Frame(effect, picture, EffectPhase::Entry, 0.5);
        const qsizetype area = Covered(half);
        QVERIFY2(area > 0 && area < Size.width() * Size.height(),
                 qPrintable(QStringLiteral("half way covers %1 pixels").arg(area)));
    }

    // The picture arrives from the side its name gives: early in the entry the covered part
    // lies on that side (-1 left/top, 1 right/bottom, 0 centred). A mixed-up flip or
    // transpose in the table shows here.
    void arrivesFromTheNamedSide_data() {
        QTest::addColumn<int>("effect");
        QTest::addColumn<int>("sideX");
        QTest::addColumn<int>("sideY");
        const struct {
            int effect, x, y;
        } rows[] = {
            {1, -1, 0},  {2, 1, 0},    {3, 0, -1},   {4, 0, 1},    {9, 0, 1},   {10, 0, -1},
            {11, 0, 1},  {12, 0, -1},  {13, -1, -1}, {14, -1, 1},  {15, 1, -1}, {16, 1, 1},
            {22, 0, 0},  {24, 0, 0},   {25, 0, 0},   {52, 1, 0},   {53, -1, 0}, {54, 1, 0},
            {55, -1, 0}, {56, 0, 1},   {57, 0, -1},  {58, 1, 0},   {59, -1, 0}, {60, 0, 1},
            {61, 0, -1}, {62, 1, 0},   {63, -1, 0},  {64, 0, 1},   {65, 0, -1}, {66, 1, 0},
            {67, -1, 0}, {70, 1, 0},   {71, -1, 0},  {76, -1, -1}, {77, 1, -1}, {78, -1, 1},
            {79, 1, 1},  {82, -1, 0},  {83, 1, 0},   {84, 0, -1},  {85, 0, 1},  {90, 0, -1},
            {91, 0, 1},  {92, -1, 0},  {93, 1, 0},   {94, 0, -1},  {95, 0, 1},  {96, -1, 0},
            {97, 1, 0},  {98, 0, -1},  {99, 0, 1},   {100, -1, 0}, {101, 1, 0}, {103, -1, 0},
            {102, 1, 0}, {104, 0, -1}, {105, 0, 1}};
        for (const auto& r : rows)
            QTest::addRow("%d %s", r.effect, EffectNames[static_cast<std::size_t>(r.effect)])
                << r.effect << r.x << r.y;
    }
    void arrivesFromTheNamedSide() {
        QFETCH(int, effect);
        QFETCH(int, sideX);
        QFETCH(int, sideY);
        const QImage picture = Picture();
        const QPointF shown = CoveredCentroid(Frame(effect, picture, EffectPhase::Entry, 0.3));
        // An axis the name does not mention is checked only for the centred effects: random
        // ones scatter along it.
        const bool centred = sideX == 0 && sideY == 0;
        auto onSide = [&](double at, int side) {
            constexpr double Margin = 0.1;
            return side < 0   ? at < -Margin
                   : side > 0 ? at > Margin
                              : !centred || std::abs(at) < Margin;
        };
        QVERIFY2(onSide(shown.x(), sideX) && onSide(shown.y(), sideY),
                 qPrintable(QStringLiteral("entry covers around (%1, %2)")
                                .arg(shown.x(), 0, 'f', 2)
                                .arg(shown.y(), 0, 'f', 2)));
    }

    void seedRepeatsFrames_data() { AllEffects(); }
    void seedRepeatsFrames() {
        QFETCH(int, effect);
        const QImage picture = Picture();
        for (EffectPhase phase : {EffectPhase::Entry, EffectPhase::Exit}) {
            const QImage first = Frame(effect, picture, phase, 0.45, 17);
            QCOMPARE(Frame(effect, picture, phase, 0.45, 17), first);
            const QImage other = Frame(effect, picture, phase, 0.45, 18);
            if (EffectTraitsOf(effect).random)
                QVERIFY2(other != first, "another seed draws the same frame");
            else
                QCOMPARE(other, first);
        }
    }

    void numbersThatStandIn_data() {
        QTest::addColumn<int>("effect");
        QTest::addColumn<int>("drawsAs");
        QTest::newRow("51 as 0") << 51 << 0;
        QTest::newRow("88 as 86") << 88 << 86;
        QTest::newRow("114 as 0") << 114 << 0;
        QTest::newRow("-1 as 0") << -1 << 0;
        QTest::newRow("255 as 0") << 255 << 0;
    }
    void numbersThatStandIn() {
        QFETCH(int, effect);
        QFETCH(int, drawsAs);
        const QImage picture = Picture();
        QCOMPARE(EffectExtent(effect, Size), EffectExtent(drawsAs, Size));
        for (double progress : {0.0, 0.3, 0.7, 1.0}) {
            QCOMPARE(Frame(effect, picture, EffectPhase::Entry, progress),
                     Frame(drawsAs, picture, EffectPhase::Entry, progress));
            QCOMPARE(Frame(effect, picture, EffectPhase::Exit, progress),
                     Frame(drawsAs, picture, EffectPhase::Exit, progress));
        }
    }

    void noEffectIsAtOnce() {
        const QImage picture = Picture();
        QCOMPARE(EffectExtent(0, Size), 0);
        QCOMPARE(Frame(0, picture, EffectPhase::Entry, 0.01), picture);
        QCOMPARE(Frame(0, picture, EffectPhase::Exit, 0.01), Transparent());
    }

    void everyOtherEffectHasPasses_data() { AllEffects(); }
    void everyOtherEffectHasPasses() {
        QFETCH(int, effect);
        if (effect == 0 || effect == 51)
            QSKIP("no effect");
        QVERIFY(EffectExtent(effect, QSize(640, 480)) > 0);
    }

    // A picture shown larger than its design draws the design's frame at its own resolution:
    // bands, blocks, stripes and random cells keep their design sizes, so the covered area,
    // looked at in the middle of each design pixel, is the design frame's but for its edges.
    void scaledFrameKeepsDesignShapes_data() { AllEffects(); }
    void scaledFrameKeepsDesignShapes() {
        QFETCH(int, effect);
        constexpr int Scale = 3;
        const QImage design = Picture();
        const QImage large = design.scaled(design.size() * Scale);
        for (double progress : {0.3, 0.6}) {
            const QImage small = Frame(effect, design, EffectPhase::Entry, progress, 5);
            const QImage big = Frame(effect, large, EffectPhase::Entry, progress, 5, Scale);
            int differ = 0;
            for (int y = 0; y < design.height(); ++y)
                for (int x = 0; x < design.width(); ++x)
                    differ += (qAlpha(small.pixel(x, y)) == 0) !=
                              (qAlpha(big.pixel(Scale * x + 1, Scale * y + 1)) == 0);
            const double share = double(differ) / (design.width() * design.height());
            QVERIFY2(share <= 0.03, qPrintable(QStringLiteral("%1 % of the design pixels differ "
                                                              "at %2")
                                                   .arg(share * 100, 0, 'f', 1)
                                                   .arg(progress)));
        }
    }

    // A frame drawn by parts is the whole frame: inside the clip every pixel is the frame's,
    // outside it nothing is touched.
    void clippedFrameIsPartOfTheFrame_data() { AllEffects(); }
    void clippedFrameIsPartOfTheFrame() {
        QFETCH(int, effect);
        const QImage picture = Picture();
        const QRect clip(37, 21, 70, 55);
        for (double progress : {0.0, 0.45, 1.0}) {
            const QImage whole = Frame(effect, picture, EffectPhase::Entry, progress);
            const QImage part = Frame(effect, picture, EffectPhase::Entry, progress, 1, 1.0, clip);
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x) {
                    const QRgb want = clip.contains(x, y) ? whole.pixel(x, y) : 0xDEADBEEF;
                    if (part.pixel(x, y) != want)
                        QFAIL(qPrintable(
                            QStringLiteral("(%1,%2) at %3").arg(x).arg(y).arg(progress)));
                }
        }
    }

    // Over a black window the uncovered pixels are opaque black, so the frame needs no
    // blending; everything else stays as it was.
    void emptyPixelsTakeTheGivenValue_data() { AllEffects(); }
    void emptyPixelsTakeTheGivenValue() {
        QFETCH(int, effect);
        const QImage picture = Picture();
        for (EffectPhase phase : {EffectPhase::Entry, EffectPhase::Exit}) {
            QImage expected = Frame(effect, picture, phase, 0.4);
            for (int y = 0; y < expected.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(expected.scanLine(y));
                for (int x = 0; x < expected.width(); ++x)
                    if (line[x] == 0)
                        line[x] = 0xFF000000u;
            }
            QCOMPARE(Frame(effect, picture, phase, 0.4, 1, 1.0, {}, 0xFF000000u), expected);
        }
    }

    // Over a backdrop (the picture shown before) a frame is the frame over nothing laid over
    // the backdrop: wherever the effect leaves the picture's place, the backdrop's own pixel,
    // and nothing else of it (no shading or moving of the backdrop). Small and large pictures,
    // so that every drawing path (gathered, vector, banded on threads) is taken; a clipped
    // frame is the same frame inside its clip.
    void backdropShowsWhereTheFrameIsEmpty_data() {
        QTest::addColumn<int>("effect");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("scale");
        for (int effect = 0; effect < EffectCount; ++effect) {
            const char* name = EffectNames[static_cast<std::size_t>(effect)];
            QTest::addRow("%d %s, small", effect, name) << effect << Size << 1.0;
            QTest::addRow("%d %s, large", effect, name) << effect << QSize(1283, 917) << 4.5;
        }
    }
    void backdropShowsWhereTheFrameIsEmpty() {
        QFETCH(int, effect);
        QFETCH(QSize, size);
        QFETCH(double, scale);
        const QImage picture = Picture(size);
        const QImage backdrop = Backdrop(size);
        const QRect clip(size.width() / 5, size.height() / 3, size.width() / 2, size.height() / 3);
        for (EffectPhase phase : {EffectPhase::Entry, EffectPhase::Exit}) {
            for (double progress : {0.0, 0.23, 0.5, 0.81, 1.0}) {
                QImage expected = Frame(effect, picture, phase, progress, 7, scale);
                for (int y = 0; y < expected.height(); ++y) {
                    auto* line = reinterpret_cast<QRgb*>(expected.scanLine(y));
                    const auto* back = reinterpret_cast<const QRgb*>(backdrop.constScanLine(y));
                    for (int x = 0; x < expected.width(); ++x)
                        if (line[x] == 0)
                            line[x] = back[x];
                }
                const QString at = QStringLiteral("%1 at %2")
                                       .arg(phase == EffectPhase::Entry ? "entry" : "exit")
                                       .arg(progress);
                QVERIFY2(FrameOver(effect, picture, backdrop, phase, progress, scale) == expected,
                         qPrintable(at));
                const QImage part =
                    FrameOver(effect, picture, backdrop, phase, progress, scale, clip);
                QVERIFY2(part.copy(clip) == expected.copy(clip), qPrintable(at + " clipped"));
                QCOMPARE(part.pixel(0, 0), 0xDEADBEEFu);
            }
        }
    }

    // A backdrop of another size than the frame is not used; one in another format is.
    void backdropOfAnotherSizeOrFormat() {
        const QImage picture = Picture();
        const QImage small = Backdrop(QSize(20, 20));
        QCOMPARE(FrameOver(1, picture, small, EffectPhase::Entry, 0, 1.0),
                 Frame(1, picture, EffectPhase::Entry, 0, 1, 1.0, {}, 0xFF000000u));
        const QImage backdrop = Backdrop(Size);
        const QImage rgb888 = backdrop.convertToFormat(QImage::Format_RGB888);
        QCOMPARE(FrameOver(1, picture, rgb888, EffectPhase::Entry, 0, 1.0),
                 backdrop.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }

    // Outside the change two successive frames are the same, so only the change needs
    // painting.
    void changeHoldsEveryChangedPixel_data() { AllEffects(); }
    void changeHoldsEveryChangedPixel() {
        QFETCH(int, effect);
        const QImage picture = Picture();
        const std::pair<double, double> steps[] = {
            {0.0, 0.05}, {0.3, 0.36}, {0.6, 0.6}, {0.9, 1.0}};
        for (EffectPhase phase : {EffectPhase::Entry, EffectPhase::Exit})
            for (const auto& [from, to] : steps) {
                const QImage a = Frame(effect, picture, phase, from);
                const QImage b = Frame(effect, picture, phase, to);
                const QRegion change = Change(effect, picture, phase, from, to);
                for (int y = 0; y < a.height(); ++y)
                    for (int x = 0; x < a.width(); ++x)
                        if (a.pixel(x, y) != b.pixel(x, y) && !change.contains(QPoint(x, y)))
                            QFAIL(qPrintable(QStringLiteral("%1 to %2: (%3,%4) changed outside")
                                                 .arg(from)
                                                 .arg(to)
                                                 .arg(x)
                                                 .arg(y)));
            }
        // An effect that uncovers in place names only the band that moved: a small step of a
        // wipe changes a sliver, not the frame.
        if (effect == 1) {
            const QRect sliver =
                Change(effect, picture, EffectPhase::Entry, 0.5, 0.52).boundingRect();
            QVERIFY2(sliver.width() <= 6, qPrintable(QString::number(sliver.width())));
        }
        // A growing circle changes a ring: much less than its bounding box.
        if (effect == 22) {
            const QImage large = Picture(QSize(640, 480));
            const QRegion ring = Change(effect, large, EffectPhase::Entry, 0.5, 0.52);
            qsizetype area = 0;
            for (const QRect& r : ring)
                area += qsizetype(r.width()) * r.height();
            const QRect box = ring.boundingRect();
            QVERIFY2(
                area * 2 < qsizetype(box.width()) * box.height(),
                qPrintable(QStringLiteral("%1 of %2").arg(area).arg(box.width() * box.height())));
        }
    }

    // The same frame whatever the number of threads that draw it.
    void threadsDrawTheSameFrame_data() { AllEffects(); }
    void threadsDrawTheSameFrame() {
        QFETCH(int, effect);
        const QImage picture = Picture(QSize(1610, 1190));
        const int threads = EffectThreads();
        SetEffectThreads(1);
        const QImage alone = Frame(effect, picture, EffectPhase::Entry, 0.37, 3, 10.0);
        SetEffectThreads(4);
        const QImage shared = Frame(effect, picture, EffectPhase::Entry, 0.37, 3, 10.0);
        SetEffectThreads(threads);
        QVERIFY(alone == shared);
    }

    // The bands of a frame share its target, so none may call the target's scanLine() or bits(),
    // which can detach it and count each call in it: each detach adds one to the low half of
    // the cache key. Rows taken once before the bands start add a handful however tall the
    // frame; rows taken per row add about as many as the frame has rows.
    void framesTakeTheTargetsRowsOnce_data() { AllEffects(); }
    void framesTakeTheTargetsRowsOnce() {
        QFETCH(int, effect);
        const QImage picture = Picture(QSize(1610, 1190));
        const int threads = EffectThreads();
        SetEffectThreads(4);
        QImage target(picture.size(), QImage::Format_ARGB32_Premultiplied);
        target.fill(0xDEADBEEF);
        EffectFrame frame;
        frame.picture = &picture;
        frame.target = &target;
        frame.progress = 0.37;
        frame.seed = 3;
        frame.scale = 10.0;
        PrepareEffect(effect, picture.size(), frame.seed, frame.scale);
        const qint64 before = target.cacheKey();
        DrawEffectFrame(effect, frame);
        const qint64 detaches = target.cacheKey() - before;
        SetEffectThreads(threads);
        QVERIFY2(detaches <= 4, qPrintable(QString::number(detaches)));
    }

    // A map computed by halves, the other half turned, is the map computed in full: for a rank
    // that repeats under a half turn (and not under a mirror), of odd and even sides, in every
    // orientation.
    void halfTurnedMapIsTheFullMap_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("transpose");
        QTest::addColumn<bool>("flip");
        QTest::newRow("even") << QSize(64, 48) << false << false;
        QTest::newRow("odd") << QSize(63, 47) << false << false;
        QTest::newRow("odd, transposed and flipped") << QSize(61, 45) << true << true;
    }
    void halfTurnedMapIsTheFullMap() {
        using namespace pelorix::effects;
        QFETCH(QSize, size);
        QFETCH(bool, transpose);
        QFETCH(bool, flip);
        static const auto rank = [](const RankGrid& g, int x, int y) {
            const int dx = 2 * x + 1 - g.width(), dy = 2 * y + 1 - g.height();
            return static_cast<float>(3 * std::abs(dx) + 7 * std::abs(dy) +
                                      (dx * dy > 0 ? 500 : 0));
        };
        const RankPrototype full = [](RankGrid& g) {
            g.fill([&](int x, int y) { return rank(g, x, y); });
        };
        const RankPrototype halves = [](RankGrid& g) {
            g.fillHalfTurned([&](int x, int y) { return rank(g, x, y); });
        };
        Orientation orientation;
        orientation.transpose = transpose;
        orientation.flipX = flip;
        const auto a = CachedRankMap(9001, full, orientation, false, size, 1);
        const auto b = CachedRankMap(9002, halves, orientation, false, size, 1);
        QVERIFY(a->ranks == b->ranks);
        QCOMPARE(a->blocks.size(), b->blocks.size());
        for (std::size_t i = 0; i < a->blocks.size(); ++i)
            QVERIFY(a->blocks[i].lowest == b->blocks[i].lowest &&
                    a->blocks[i].highest == b->blocks[i].highest);
    }

    // A caller handing in another format or a target of the wrong size still gets the frame.
    void otherFormatsAndSizes() {
        const QImage picture = Picture();
        const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
        QImage target(10, 10, QImage::Format_RGB888);
        EffectFrame frame;
        frame.picture = &rgb;
        frame.target = &target;
        frame.progress = 1;
        DrawEffectFrame(1, frame);
        QCOMPARE(target, picture);
        frame.picture = nullptr;
        DrawEffectFrame(1, frame);
        QCOMPARE(target, Transparent());
    }
};

QTEST_GUILESS_MAIN(EffectsTest)
#include "effects_test.moc"
