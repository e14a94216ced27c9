// What a show of large photos keeps in memory in the image control and its effects: a picture
// given to a control directly, the frame an emptied hidden control lets go, and the rank-map
// cache bounded in bytes as well as in maps, and a panning control's one copy of its picture.
#include "effects/pan_zoom.h"
#include "effects/rank_map.h"
#include "imagecontrol/fx_image.h"

#include <QtTest>

#include <memory>

using namespace pelorix;
using namespace pelorix::effects;

namespace {

void Flat(RankGrid& grid) {
    grid.fill([](int x, int) { return static_cast<float>(x); });
}

std::weak_ptr<const RankMap> Map(int effect, QSize size) {
    return CachedRankMap(effect, Flat, Orientation{}, false, size, 0);
}

} // namespace

class PhotoMemoryTest : public QObject {
    Q_OBJECT
  private slots:
    void pictureGivenDirectly() {
        QWidget window;
        window.resize(200, 100);
        FXImage control(&window);
        control.resize(120, 80);
        QImage photo(QSize(120, 80), QImage::Format_RGB32);
        photo.fill(qRgb(10, 200, 30));
        control.setPicture(photo);
        QVERIFY(control.hasPicture());
        QVERIFY(control.pictureFile().isEmpty());
        control.setEffectSwitch(false);
        window.show();
        control.setVisibleProperty(true);
        QCOMPARE(control.frameBuffer().pixel(60, 40), qRgb(10, 200, 30));
        // A null picture empties it, as "" does.
        control.setPicture(QImage());
        QVERIFY(!control.hasPicture());
        QCOMPARE(qAlpha(control.frameBuffer().pixel(60, 40)), 0);
    }

    void hiddenEmptiedControlLetsItsFrameGo() {
        QWidget window;
        window.resize(200, 100);
        FXImage control(&window);
        control.resize(120, 80);
        QImage photo(QSize(120, 80), QImage::Format_ARGB32_Premultiplied);
        photo.fill(qRgb(200, 0, 0));
        control.setPicture(photo);
        control.setEffectSwitch(false);
        window.show();
        control.setVisibleProperty(true);
        QVERIFY(!control.frameBuffer().isNull());
        control.setVisibleProperty(false);
        control.setPictureFile(QString());
        QVERIFY(control.frameBuffer().isNull());
        // Shown again later, it draws as before.
        control.setPicture(photo);
        control.setVisibleProperty(true);
        QCOMPARE(control.frameBuffer().size(), QSize(120, 80));
        QCOMPARE(control.frameBuffer().pixel(10, 10), qRgb(200, 0, 0));
        // A visible control keeps its (empty) frame.
        control.setPictureFile(QString());
        QCOMPARE(control.frameBuffer().size(), QSize(120, 80));
    }

    // A pan draws into the control's resting picture without copying it first when nobody else
    // holds it; stopped, the pan's frame is the control's picture, shown again as it stands.
    void panningControlKeepsOnePicture() {
        QWidget window;
        window.resize(200, 100);
        FXImage control(&window);
        control.resize(160, 90);
        QImage photo(PanDecodeArea(QSize(160, 90)), QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x)
                photo.setPixel(x, y, qRgb(x, y, 90));
        const QRect place(0, 0, 160, 90);
        const PanZoom pan = ChoosePanZoom(photo.size(), place.size(), 1, true);
        {
            QImage first(place.size(), QImage::Format_RGB32);
            DrawPanZoom(photo, pan.at(0), first, place);
            control.setPicture(first);
        }
        control.setEffectSwitch(false);
        window.show();
        control.setVisibleProperty(true);
        const uchar* const pixels = control.restingPicture().constBits();
        control.startPan(photo, place, pan, 400);
        QVERIFY(control.hasPicture());
        QTRY_VERIFY(!control.panRunning());
        const QImage stopped = control.restingPicture().copy();
        QCOMPARE(control.restingPicture().constBits(), pixels);
        QImage last(place.size(), QImage::Format_RGB32);
        DrawPanZoom(photo, pan.to, last, place);
        QCOMPARE(stopped, last);
        control.setVisibleProperty(false);
        control.setVisibleProperty(true);
        QVERIFY(control.hasPicture());
        QCOMPARE(control.frameBuffer().convertToFormat(QImage::Format_RGB32), stopped);
    }

    void rankMapCacheBoundedInBytes() {
        // Small maps: six are kept.
        std::vector<std::weak_ptr<const RankMap>> small;
        for (int effect = 1; effect <= 6; ++effect)
            small.push_back(Map(effect, QSize(64, 48)));
        for (const auto& map : small)
            QVERIFY(!map.expired());
        // Maps of a 3240 x 2160 photo (14 MB each): beyond 32 MB the oldest go, the newest
        // always stays.
        const QSize photo(3240, 2160);
        const auto first = Map(1, photo);
        const auto second = Map(2, photo);
        QVERIFY(!first.expired() && !second.expired());
        const auto third = Map(3, photo);
        QVERIFY(first.expired());
        QVERIFY(!second.expired() && !third.expired());
        const auto huge = Map(4, QSize(5000, 4000)); // 40 MB alone
        QVERIFY(!huge.expired());
        QVERIFY(second.expired() && third.expired());
    }
};

QTEST_MAIN(PhotoMemoryTest)
#include "photo_memory_test.moc"
