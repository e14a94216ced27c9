// The effect engine over every effect number: first and last frames exact, coverage that never
// goes backwards, seeds that make random effects repeatable, and the numbers that stand in for
// others.
#include "imagecontrol/effects/effect.h"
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
             std::uint32_t seed = 1) {
    // Garbage in the target shows up wherever a frame forgets to write a pixel.
    QImage target(picture.size(), QImage::Format_ARGB32_Premultiplied);
    target.fill(0xDEADBEEF);
    EffectFrame frame;
    frame.picture = &picture;
    frame.target = &target;
    frame.phase = phase;
    frame.progress = progress;
    frame.seed = seed;
    DrawEffectFrame(effect, frame);
    return target;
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
