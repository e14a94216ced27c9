// The show of a folder's own photos: each comes in and leaves with the chosen effects, fitted
// to the window and centred, with no title steps; a folder that holds the script plays it, and
// a folder with nothing readable plays the shipped pictures. With RandomEffect on, every
// transition of the pictures takes another effect.
#include "../photos/photo_fixtures.h"
#include "forms/cursor.h"
#include "forms/screen.h"
#include "imagecontrol/fx_image.h"
#include "settings/globals.h"
#include "show/frm_save.h"
#include "show/photo_frame.h"
#include "show/picture_script.h"
#include "show/random_effect.h"
#include "show_fixture.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace pelorix;
using namespace pelorix::test;

namespace {

const QSize ScreenSize(800, 600);

// The bounding box of the pixels that are not black.
QRect Lit(const QImage& picture) {
    QRect lit;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if ((picture.pixel(x, y) & 0xFFFFFFu) != 0)
                lit |= QRect(x, y, 1, 1);
    return lit;
}

// A show run by its own loop until `wanted` photos have come in (or the operation `until`),
// then ended as by a key.
struct RunShow {
    QStringList trace;
    QStringList photos;
    QList<QRect> places;   // where each photo showed once it had come in
    QList<QRect> controls; // the control it came in on
    QString folderAfter;
    bool playedPhotos = false;

    RunShow(int wanted, const QString& until = {}) {
        FrmSave save;
        int shownOn = 0;
        playedPhotos = save.playsPhotos();
        for (int n = 1; n <= 4; ++n) {
            save.fxImage(n)->setEntryLength(0);
            save.fxImage(n)->setExitLength(0);
        }
        save.setTraceHook([&](const QString& op) {
            trace << op;
            if (op.contains(QLatin1String(".photo ")))
                photos << op.section(QLatin1Char(' '), 1);
            // The operation after a showing: the photo has come in.
            if (shownOn > 0) {
                places << Lit(save.fxImage(shownOn)->restingPicture());
                controls << save.fxImage(shownOn)->geometry();
                shownOn = 0;
            }
            if (op.endsWith(QLatin1String(".visible 1")) && !photos.isEmpty() &&
                photos.size() > places.size())
                shownOn = op.left(1).toInt();
            if (photos.size() > wanted || op == until)
                endShow = true;
        });
        // At the size the show was loaded for, whatever the test screen's own size.
        save.setWindowState(save.windowState() & ~Qt::WindowFullScreen);
        save.show();
        QTRY_VERIFY_WITH_TIMEOUT(!save.isVisible(), 20000);
        folderAfter = save.scriptFolder();
    }
};

} // namespace

class ShowPhotoTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString photos_;

  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        SetCursorPosHook([](QPoint) {});
        SetScreenOverride(ScreenGeometry{ScreenSize, 15, 15});
        photos_ = dir_.filePath(QStringLiteral("photos")) + QLatin1Char('/');
        QVERIFY(QDir().mkpath(photos_ + QStringLiteral("nested")));
        QVERIFY(WriteBytes(photos_ + QStringLiteral("wide.jpg"),
                           JpegOf(RedOverBlue(QSize(1200, 400)))));
        QVERIFY(WriteBytes(photos_ + QStringLiteral("nested/portrait.jpg"),
                           WithOrientation(JpegOf(RedOverBlue(QSize(300, 200))), 6)));
        QImage alpha(QSize(100, 100), QImage::Format_ARGB32);
        alpha.fill(qRgba(255, 0, 0, 128));
        QVERIFY(WriteBytes(photos_ + QStringLiteral("alpha.png"), PngOf(alpha)));
        const QByteArray cut = JpegOf(RedOverBlue(QSize(400, 300)));
        QVERIFY(WriteBytes(photos_ + QStringLiteral("cut.jpg"), cut.left(cut.size() / 2)));
        QVERIFY(WriteBytes(photos_ + QStringLiteral("notes.jpg"), "my notes"));
    }
    void init() { ResetShowGlobals(photos_); }
    void cleanupTestCase() { SetScreenOverride(std::nullopt); }

    void scriptNames() {
        const QStringList names = ScriptFileNames();
        QCOMPARE(names.size(), 17);
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 17);
        for (const char* name : {"pelorix.jpg", "text1.jpg", "pic2.jpg", "pic15.jpg", "text16.jpg"})
            QVERIFY2(names.contains(QLatin1String(name)), name);
        QTemporaryDir script;
        const QString folder = script.path() + QLatin1Char('/');
        WritePictures(folder);
        QVERIFY(HoldsScriptPictures(folder));
        QVERIFY(QFile::remove(folder + QStringLiteral("text13.jpg")));
        QVERIFY(!HoldsScriptPictures(folder));
    }

    void playsTheFolderPhotos_data() {
        QTest::addColumn<QString>("panZoom");
        QTest::newRow("still") << QStringLiteral("False");
        QTest::newRow("pan and zoom") << QStringLiteral("True");
    }
    void playsTheFolderPhotos() {
        QFETCH(QString, panZoom);
        pelorix::panZoom = panZoom;
        // A photo decoded larger for its pan may land a pixel off the still one's place.
        const int slack = PanZoomOn() ? 1 : 0;
        const RunShow show(6);
        QVERIFY(show.playedPhotos);
        // Every readable photo once before any repeats; the bad files never.
        QStringList first = show.photos.mid(0, 3), second = show.photos.mid(3, 3);
        first.sort();
        second.sort();
        const QStringList readable{"alpha.png", "nested/portrait.jpg", "wide.jpg"};
        QCOMPARE(first, readable);
        QCOMPARE(second, readable);
        // No title step, no text strip: controls 1 and 2 are never touched.
        for (const QString& op : show.trace)
            QVERIFY2(!op.startsWith(QLatin1String("1.file")) &&
                         !op.startsWith(QLatin1String("2.file")),
                     qPrintable(op));
        // Each photo fitted inside the window keeping its shape, centred, on a control that
        // covers the window: black all round it, nothing left of the photo before.
        QVERIFY(show.places.size() >= 5);
        for (int i = 0; i < show.places.size(); ++i) {
            QCOMPARE(show.controls[i], QRect(QPoint(0, 0), ScreenSize));
            const QRect place = show.places[i];
            const QString name = show.photos[i];
            const QRect expected = name == QLatin1String("wide.jpg") ? QRect(0, 166, 800, 267)
                                   : name == QLatin1String("alpha.png")
                                       ? QRect(100, 0, 600, 600)
                                       : QRect(200, 0, 400, 600); // upright: 2 x 3
            if ((place.topLeft() - expected.topLeft()).manhattanLength() > 2 * slack ||
                std::abs(place.width() - expected.width()) > 2 * slack ||
                std::abs(place.height() - expected.height()) > 2 * slack)
                QFAIL(qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                                     .arg(name)
                                     .arg(place.x())
                                     .arg(place.y())
                                     .arg(place.width())
                                     .arg(place.height())));
        }
    }

    void photoStepOperations() {
        tmrSpeed = 3;
        const RunShow show(2);
        // The second photo goes into the control the first did not use and comes in with the
        // entry effect over the first, which then goes without an effect of its own; then the
        // new photo rests, panning over the display time.
        qsizetype at = 0;
        while (at < show.trace.size() && !show.trace[at].startsWith(QLatin1String("4.photo ")))
            ++at;
        QVERIFY2(at > 3 && at < show.trace.size(), qPrintable(show.trace.join(QLatin1Char('|'))));
        const QStringList ops = show.trace.mid(at - 3, 12);
        QCOMPARE(ops,
                 (QStringList{"3.effect 0", "4.visible 0", "4.exits 0", "4.photo " + show.photos[1],
                              "4.over 3", "4.zorder", "4.effect 1", "4.entry 1", "4.visible 1",
                              "3.visible 0", "3.file", "4.pan 2000"}));
        // The first photo came in from black, over nothing.
        QVERIFY(!show.trace.mid(0, at).join(QLatin1Char('|')).contains(QLatin1String(".over ")));
    }

    // With pan and zoom off, or no display time, the photo rests still.
    void noPanWhenOffOrNoTime_data() {
        QTest::addColumn<QString>("panZoom");
        QTest::addColumn<qint16>("speed");
        QTest::newRow("off") << QStringLiteral("False") << qint16(3);
        QTest::newRow("no display time") << QStringLiteral("True") << qint16(1);
    }
    void noPanWhenOffOrNoTime() {
        QFETCH(QString, panZoom);
        QFETCH(qint16, speed);
        pelorix::panZoom = panZoom;
        tmrSpeed = speed;
        const RunShow show(2);
        QVERIFY(show.trace.contains(QStringLiteral("4.over 3")));
        for (const QString& op : show.trace)
            QVERIFY2(!op.contains(QLatin1String(".pan ")), qPrintable(op));
    }

    void folderWithScriptPlaysTheScript() {
        QTemporaryDir script;
        const QString folder = script.path() + QLatin1Char('/');
        WritePictures(folder);
        QVERIFY(
            WriteBytes(folder + QStringLiteral("holiday.jpg"), JpegOf(RedOverBlue(QSize(64, 48)))));
        ResetShowGlobals(folder);
        const RunShow show(0, QStringLiteral("2.file text1.jpg"));
        QVERIFY(!show.playedPhotos);
        QVERIFY(show.photos.isEmpty());
        QVERIFY(show.trace.contains(QStringLiteral("2.file text1.jpg")));
        QCOMPARE(show.folderAfter, folder);
    }

    void nothingReadablePlaysShippedPictures_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("missing folder") << QStringLiteral("missing");
        QTest::newRow("only bad files") << QStringLiteral("bad");
    }
    void nothingReadablePlaysShippedPictures() {
        QFETCH(QString, folder);
        const QString path = dir_.filePath(folder) + QLatin1Char('/');
        if (folder == QLatin1String("bad")) {
            QVERIFY(QDir().mkpath(path));
            QVERIFY(WriteBytes(path + QStringLiteral("a.jpg"), "text"));
        }
        // The program's folder holds the shipped pictures.
        QTemporaryDir program;
        appPath = program.path() + QLatin1Char('/');
        WritePictures(appPath);
        imageDir = path;
        const RunShow show(0, QStringLiteral("3.file pic2.jpg"));
        QVERIFY(show.playedPhotos);
        QVERIFY(show.photos.isEmpty());
        QCOMPARE(show.folderAfter, appPath);
        QVERIFY(show.trace.contains(QStringLiteral("0.script ") + appPath));
        QVERIFY(show.trace.contains(QStringLiteral("2.file text1.jpg")));
        QVERIFY(show.trace.contains(QStringLiteral("3.file pic2.jpg")));
    }

    void randomEffectEveryTransition() {
        randomEffect = QStringLiteral("True");
        effectNum = 22;
        const RunShow show(5);
        QList<int> effects;
        for (const QString& op : show.trace)
            if (op.contains(QLatin1String(".random ")))
                effects << op.section(QLatin1Char(' '), 1).toInt();
        // An entry for each photo, and no exit: the entry is the transition.
        QVERIFY(effects.size() >= 5);
        for (const QString& op : show.trace)
            QVERIFY2(!op.endsWith(QLatin1String(".refresh")), qPrintable(op));
        for (int i = 0; i < effects.size(); ++i) {
            QVERIFY(effects[i] > 0 && effects[i] < 114 && effects[i] != 51);
            if (i > 0)
                QVERIFY(effects[i] != effects[i - 1]);
        }
    }

    void randomEffectOffKeepsTheChosenOne() {
        randomEffect = QStringLiteral("true"); // only the exact text switches it on
        const RunShow show(2);
        for (const QString& op : show.trace)
            QVERIFY(!op.contains(QLatin1String(".random ")));
    }

    // A photo on the screen: fitted and centred in a window-sized opaque picture, black round
    // it, a half-transparent pixel as it looks over the black window; still, the whole photo
    // one for one; panning, its first crop.
    void placedPhoto_data() {
        QTest::addColumn<bool>("pan");
        QTest::newRow("still") << false;
        QTest::newRow("panning") << true;
    }
    void placedPhoto() {
        QFETCH(bool, pan);
        QImage photo(pan ? QSize(440, 330) : QSize(400, 300), QImage::Format_ARGB32_Premultiplied);
        photo.fill(qRgba(200, 40, 10, 255));
        photo.setPixel(0, 0, qPremultiply(qRgba(255, 0, 0, 128)));
        const std::optional<PanChoice> choice =
            pan ? std::optional<PanChoice>(PanChoice{2, true}) : std::nullopt;
        const PhotoOnScreen shown = PlacePhoto(photo, QSize(500, 300), choice);
        QCOMPARE(shown.place, QRect(50, 0, 400, 300));
        QCOMPARE(shown.first.size(), QSize(500, 300));
        QCOMPARE(shown.first.format(), QImage::Format_RGB32);
        QCOMPARE(Lit(shown.first), shown.place);
        QCOMPARE(shown.pan.from, QRectF(QPointF(0, 0), QSizeF(photo.size())));
        QCOMPARE(shown.pan.to == shown.pan.from, !pan);
        if (!pan) {
            QCOMPARE(shown.first.pixel(50, 0), qRgb(128, 0, 0));
            QCOMPARE(shown.first.copy(shown.place).convertToFormat(QImage::Format_RGB32),
                     shown.photo);
        }
        QCOMPARE(PlacePhoto(QImage(), QSize(500, 300), choice).first, QImage());
    }

    void nextRandomEffect() {
        QRandomGenerator random(2024);
        QSet<int> seen;
        int previous = -1;
        for (int i = 0; i < 5000; ++i) {
            const int effect = NextRandomEffect(previous, random);
            QVERIFY(effect >= 1 && effect <= 113);
            QVERIFY(effect != 51);
            QVERIFY(effect != previous);
            seen.insert(effect);
            previous = effect;
        }
        QCOMPARE(seen.size(), 112); // every other effect comes up
        // The same seed, the same effects.
        QRandomGenerator a(7), b(7);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(NextRandomEffect(i, a), NextRandomEffect(i, b));
    }
};

QTEST_MAIN(ShowPhotoTest)
#include "show_photo_test.moc"
