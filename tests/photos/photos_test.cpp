// The photo library without a display: fitting, the shuffled order, listing a folder tree in
// batches, decoding at the shown size (upright, alpha kept, bad files refused) and the source
// that ties them together on its worker threads.
#include "photo_fixtures.h"
#include "photos/folder_lister.h"
#include "photos/photo_decoder.h"
#include "photos/photo_fit.h"
#include "photos/photo_source.h"
#include "photos/picture_counter.h"
#include "photos/png_chunks.h"
#include "photos/shuffle_bag.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <algorithm>

using namespace pelorix;
using namespace pelorix::test;

namespace {

// The PNG with a chunk after its header that says it holds `length` bytes but holds none.
QByteArray WithChunkClaiming(const QByteArray& png, quint32 length) {
    // The four zero bytes only make room for the length, which is then written over them in PNG's
    // big-endian order. The type follows, but no data and no checksum, so a reader that believes
    // the length runs on into the chunks behind it.
    QByteArray chunk(4, '\0');
    qToBigEndian(length, chunk.data());
    chunk += QByteArrayLiteral("tEXt");
    // A chunk has 12 bytes around its data (length, type, checksum) and IHDR holds 13 bytes of
    // data, so with the 8 of the signature the insertion point is byte 33.
    const qsizetype afterHeader = 8 + 12 + 13; // signature, IHDR
    return png.left(afterHeader) + chunk + png.mid(afterHeader);
}

// The limits are loose because JPEG compression and scaling shift colours a little; a pure red
// seldom comes back as exactly 255, 0, 0.
bool IsRed(QRgb c) {
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}
bool IsBlue(QRgb c) {
    return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60;
}

} // namespace

class PhotosTest : public QObject {
    Q_OBJECT
  private slots:
    void fitInside_data();
    void fitInside();
    void placeInside();

    void bagGivesEachItemOncePerRound_data();
    void bagGivesEachItemOncePerRound();
    void bagTakesNewItemsIntoTheRound();
    void bagDropsUnreadableItem();

    void listsTreeInBatches();
    void listingStops();

    void decodesAtShownSize_data();
    void decodesAtShownSize();
    void turnsPortraitUpright();
    void keepsAlpha();
    void refusesBadFiles_data();
    void refusesBadFiles();
    void readsByContentNotName();
    void pngChunksFit_data();
    void pngChunksFit();

    void sourceShowsEveryReadablePhoto();
    void sourceOfNothingReadableIsExhausted_data();
    void sourceOfNothingReadableIsExhausted();
    void sourceHoldsDecoding();
    void sourceStartsAnywhere();
    void sourceDecodesAtTheZoomedSize();

    void pictureCountText_data();
    void pictureCountText();
    void counterCountsWhatTheShowPlays();

  private:
    // One folder serves all the tests and is removed with the object. Files therefore outlive the
    // test that wrote them, so a test that lists a folder needs a subfolder name of its own, and
    // names such as missing.jpg and missing-folder must stay unused elsewhere.
    QTemporaryDir dir_;
};

void PhotosTest::fitInside_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QSize>("fitted");
    // The smaller of the two ratios decides: 1920/6000 is 0.32 and 1080/4000 is 0.27, so the
    // height fills the area and the width becomes 6000 x 0.27 = 1620.
    QTest::newRow("wide into 16:9") << QSize(6000, 4000) << QSize(1920, 1080) << QSize(1620, 1080);
    QTest::newRow("very wide") << QSize(4000, 1000) << QSize(1920, 1080) << QSize(1920, 480);
    QTest::newRow("portrait") << QSize(3000, 4000) << QSize(3840, 2160) << QSize(1620, 2160);
    QTest::newRow("small is enlarged") << QSize(320, 240) << QSize(1920, 1080) << QSize(1440, 1080);
    QTest::newRow("same shape") << QSize(1280, 720) << QSize(1920, 1080) << QSize(1920, 1080);
    // The height would scale to 640/30000, about 0.02, and round to nothing; it is held at one
    // pixel.
    QTest::newRow("one pixel high stays visible")
        << QSize(30000, 1) << QSize(640, 480) << QSize(640, 1);
    // QSize() is -1 x -1, the invalid size, and does not compare equal to QSize(0, 0).
    QTest::newRow("empty picture") << QSize(0, 100) << QSize(640, 480) << QSize();
}

void PhotosTest::fitInside() {
    QFETCH(QSize, picture);
    QFETCH(QSize, area);
    QFETCH(QSize, fitted);
    QCOMPARE(FitInside(picture, area), fitted);
}

void PhotosTest::placeInside() {
    // The space left over is split evenly: (1920 - 1620) / 2 = 150 on the left here, and (1080 -
    // 480) / 2 = 300 above in the next case.
    QCOMPARE(PlaceInside(QSize(6000, 4000), QSize(1920, 1080)), QRect(150, 0, 1620, 1080));
    QCOMPARE(PlaceInside(QSize(4000, 1000), QSize(1920, 1080)), QRect(0, 300, 1920, 480));
}

void PhotosTest::bagGivesEachItemOncePerRound_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<quint32>("seed");
    // With one item a repeat cannot be avoided, which is why the test checks neighbours only for
    // larger counts. Two items are the tightest case: a round that ends with 1 must be followed by
    // one that starts with 0.
    QTest::newRow("one") << 1 << 7u;
    QTest::newRow("two") << 2 << 1u;
    QTest::newRow("three") << 3 << 99u;
    QTest::newRow("fifty") << 50 << 12345u;
}

void PhotosTest::bagGivesEachItemOncePerRound() {
    QFETCH(int, count);
    QFETCH(quint32, seed);
    // Many seeds, so that a round starting with the item that ended the last would show.
    for (quint32 s = seed; s < seed + 40; ++s) {
        ShuffleBag bag(s);
        for (int i = 0; i < count; ++i)
            bag.add(i);
        // Declared outside the loop over rounds so that the first item of a round is compared with
        // the last of the round before. It starts empty, and an empty optional differs from any
        // item, so the very first draw passes.
        std::optional<int> previous;
        QList<int> firstRound;
        for (int round = 0; round < 6; ++round) {
            QSet<int> seen;
            for (int i = 0; i < count; ++i) {
                const std::optional<int> item = bag.next();
                QVERIFY(item);
                QVERIFY2(!seen.contains(*item), "an item came twice in one round");
                seen.insert(*item);
                if (count > 1)
                    QVERIFY2(item != previous, "the same item twice in a row");
                previous = item;
                if (round == 0)
                    firstRound << *item;
            }
            QCOMPARE(seen.size(), count);
        }
        // Items were added in rising order, so a sorted first round means the order was left
        // alone. Only the fifty items can tell: two or three come out sorted by chance quite
        // often, fifty practically not at all.
        if (count == 50 && s == seed) {
            QList<int> sorted = firstRound;
            std::sort(sorted.begin(), sorted.end());
            QVERIFY2(sorted != firstRound, "no shuffle at all");
        }
    }
    // An empty bag answers with an empty optional, so callers have to test the result before they
    // use it.
    ShuffleBag empty(1);
    QVERIFY(!empty.next());
}

void PhotosTest::bagTakesNewItemsIntoTheRound() {
    ShuffleBag bag(3);
    for (int i = 0; i < 4; ++i)
        bag.add(i);
    QSet<int> seen;
    seen.insert(*bag.next());
    seen.insert(*bag.next());
    // Two more arrive while the round runs: they come before any item repeats.
    bag.add(4);
    bag.add(5);
    // Two of the first four items are still due and two are new, so exactly these four draws
    // complete the set of six. A repeat among them would leave the set short.
    for (int i = 0; i < 4; ++i)
        seen.insert(*bag.next());
    QCOMPARE(seen, (QSet<int>{0, 1, 2, 3, 4, 5}));
}

void PhotosTest::bagDropsUnreadableItem() {
    ShuffleBag bag(5);
    for (int i = 0; i < 3; ++i)
        bag.add(i);
    // dropLast() refers to the item that next() gave most recently, so the two calls belong
    // together with no other draw between them.
    const int dropped = *bag.next();
    bag.dropLast();
    QCOMPARE(bag.size(), 2);
    // Ten draws from the two items left make five rounds, so an item that came back when the bag
    // is refilled would show.
    for (int i = 0; i < 10; ++i)
        QVERIFY(*bag.next() != dropped);
    // Dropping the sole item must leave a bag that reports itself empty and gives nothing, even
    // though a draw has already been made from it.
    ShuffleBag single(1);
    single.add(0);
    single.next();
    single.dropLast();
    QVERIFY(single.empty());
    QVERIFY(!single.next());
}

void PhotosTest::listsTreeInBatches() {
    const QString root = dir_.filePath(QStringLiteral("tree"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/sub/deeper")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/.hidden")));
    const QByteArray jpeg = JpegOf(RedOverBlue(QSize(8, 8)));
    for (const char* name : {"a.jpg", "B.JPG", "sub/c.png", "sub/deeper/d.jpeg", "notes.txt",
                             ".hidden/e.jpg", ".f.jpg"})
        QVERIFY(WriteBytes(root + QLatin1Char('/') + QLatin1String(name), jpeg));
    // A link back up the tree must not lead round in a circle.
    QVERIFY(QFile::link(root, root + QStringLiteral("/sub/loop")));

    QList<QStringList> batches;
    std::atomic<bool> stop{false};
    ListPictureFiles(root, stop, [&](const QStringList& b) { batches << b; });
    // A small tree is walked well within the first batch's wait: it comes as one batch, so
    // the show's first photo can be any of them.
    QCOMPARE(batches.size(), 1);
    QStringList all;
    for (const QStringList& b : batches)
        all << b;
    QStringList relative;
    for (const QString& path : all)
        relative << QDir(root).relativeFilePath(path);
    relative.sort();
    QCOMPARE(relative, (QStringList{"B.JPG", "a.jpg", "sub/c.png", "sub/deeper/d.jpeg"}));
}

void PhotosTest::listingStops() {
    const QString root = dir_.filePath(QStringLiteral("many"));
    QVERIFY(QDir().mkpath(root));
    const QByteArray bytes("x");
    for (int i = 0; i < 2000; ++i)
        QVERIFY(WriteBytes(QStringLiteral("%1/%2.jpg").arg(root).arg(i), bytes));
    std::atomic<bool> stop{false};
    int batches = 0;
    ListPictureFiles(root, stop, [&](const QStringList& b) {
        QVERIFY(!b.isEmpty());
        QVERIFY(b.size() < 2000);
        ++batches;
        stop = true;
    });
    // Nothing is handed on once stop has turned true, though most files were still unread.
    QCOMPARE(batches, 1);
    ListPictureFiles(QString(), stop, [&](const QStringList&) { QFAIL("nothing to list"); });
}

void PhotosTest::decodesAtShownSize_data() {
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<bool>("progressive");
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("wide") << QSize(1200, 400) << false << QSize(600, 600) << QSize(600, 200);
    QTest::newRow("wide progressive")
        << QSize(1200, 400) << true << QSize(600, 600) << QSize(600, 200);
    // The ratios are 640/160 = 4 and 360/120 = 3; the smaller wins and gives 480 x 360.
    QTest::newRow("enlarged") << QSize(160, 120) << false << QSize(640, 360) << QSize(480, 360);
    // A reduction to 0.333 lies between the eighths at which libjpeg can scale while decoding (2/8
    // and 3/8), so reaching exactly 333 takes a further scaling step.
    QTest::newRow("odd scale") << QSize(1000, 1000) << false << QSize(777, 333) << QSize(333, 333);
    // 24 megapixels on a 3840 x 2160 screen: decoded a little smaller and scaled up, so the
    // decoding never holds a 37 MB picture; the result is the fitted size all the same.
    QTest::newRow("24 MP at 4K") << QSize(6000, 4000) << false << QSize(3840, 2160)
                                 << QSize(3240, 2160);
    QTest::newRow("24 MP at 1080p")
        << QSize(6000, 4000) << false << QSize(1920, 1080) << QSize(1620, 1080);
}

void PhotosTest::decodesAtShownSize() {
    QFETCH(QSize, stored);
    QFETCH(bool, progressive);
    QFETCH(QSize, area);
    QFETCH(QSize, shown);
    // The rows share this name; opening for writing empties the file, so nothing of a longer
    // earlier picture remains behind a shorter one.
    const QString path = dir_.filePath(QStringLiteral("wide.jpg"));
    QVERIFY(WriteBytes(path, JpegOf(RedOverBlue(stored), progressive)));
    const QImage image = DecodePhoto(path, area);
    QCOMPARE(image.size(), shown);
    // A JPEG has no alpha, but the result has the same pixel format as for a PNG, so the receiver
    // deals with one format.
    QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
    // The samples lie in the middle of each half, away from the border where scaling mixes the
    // colours. For 600 x 200 they are (300, 50) and (300, 150).
    QVERIFY(IsRed(image.pixel(shown.width() / 2, shown.height() / 4)));
    QVERIFY(IsBlue(image.pixel(shown.width() / 2, shown.height() * 3 / 4)));
}

void PhotosTest::turnsPortraitUpright() {
    // Stored 300 x 200 with orientation 6: shown a quarter turn clockwise, 200 x 300, its top
    // (red) now on the right.
    const QString path = dir_.filePath(QStringLiteral("portrait.jpg"));
    QVERIFY(WriteBytes(path, WithOrientation(JpegOf(RedOverBlue(QSize(300, 200))), 6)));
    // The area has to be applied to the turned size: 200 x 300 into 400 x 450 gives the ratios 2
    // and 1.5, so 300 x 450. Fitting the stored 300 x 200 first would give another size.
    const QImage image = DecodePhoto(path, QSize(400, 450));
    QCOMPARE(image.size(), QSize(300, 450));
    QVERIFY(IsRed(image.pixel(225, 225)));
    QVERIFY(IsBlue(image.pixel(75, 225)));
    // Orientation 1 leaves it as stored.
    QVERIFY(WriteBytes(path, WithOrientation(JpegOf(RedOverBlue(QSize(300, 200))), 1)));
    // Here the width decides: 400/300 is 1.333, and 200 x 1.333 = 266.7 is rounded to 267, not cut
    // to 266.
    QCOMPARE(DecodePhoto(path, QSize(400, 450)).size(), QSize(400, 267));
}

void PhotosTest::keepsAlpha() {
    QImage picture(QSize(100, 50), QImage::Format_ARGB32);
    // The left half stays transparent and the right half becomes opaque green. Enlarged four
    // times, the border lies at x = 200, so the samples at 50 and 350 are 150 pixels away from any
    // blending.
    picture.fill(Qt::transparent);
    for (int y = 0; y < 50; ++y)
        for (int x = 50; x < 100; ++x)
            picture.setPixel(x, y, qRgba(0, 255, 0, 255));
    const QString path = dir_.filePath(QStringLiteral("alpha.png"));
    QVERIFY(WriteBytes(path, PngOf(picture)));
    const QImage image = DecodePhoto(path, QSize(400, 400));
    QCOMPARE(image.size(), QSize(400, 200));
    QCOMPARE(qAlpha(image.pixel(50, 100)), 0);
    QCOMPARE(qAlpha(image.pixel(350, 100)), 255);
    QVERIFY(qGreen(image.pixel(350, 100)) > 240);
}

void PhotosTest::refusesBadFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray jpeg = JpegOf(RedOverBlue(QSize(400, 300)));
    // The first half still has an intact header with the right size, so the damage comes to light
    // only once the picture data is read. A partly decoded picture must not be passed on.
    QTest::newRow("truncated JPEG") << jpeg.left(jpeg.size() / 2);
    QTest::newRow("text named .jpg") << QByteArray("These are my holiday notes.\n");
    QTest::newRow("empty") << QByteArray();
    // These are the start and end markers with no frame between them, so there is no size to read.
    QTest::newRow("JPEG start only") << QByteArray("\xFF\xD8\xFF\xD9", 4);
    // A header far wider than any photo: refused before anything is decoded (the data would
    // otherwise be stretched to that width with grey).
    QTest::newRow("too wide") << WithFrameSize(jpeg, 40000, 100);
    // A progressive file's coefficients are kept for the whole picture: 8000 x 8000 in colour
    // needs about 190 MB.
    QTest::newRow("progressive too large")
        << WithFrameSize(JpegOf(RedOverBlue(QSize(400, 300)), true), 8000, 8000);
    // Junk after the start marker, which libjpeg skips: the same checks hold.
    const QByteArray costly = WithFrameSize(JpegOf(RedOverBlue(QSize(400, 300)), true), 8000, 8000);
    // Seven bytes now stand between the start marker and the next one. A size check that expected
    // a marker directly after the first two bytes would miss the frame header and let the large
    // size through.
    QTest::newRow("progressive too large, junk before its first marker")
        << costly.left(2) + QByteArray("ccccccc") + costly.mid(2);
    const QByteArray png = PngOf(RedOverBlue(QSize(40, 30)));
    QTest::newRow("truncated PNG") << png.left(png.size() / 2);
    // libpng would allocate the 1.4 GB the chunk claims before finding the file ends.
    QTest::newRow("PNG chunk longer than the file") << WithChunkClaiming(png, 0x56000025);
}

void PhotosTest::refusesBadFiles() {
    QFETCH(QByteArray, bytes);
    const QString path = dir_.filePath(QStringLiteral("bad.jpg"));
    QVERIFY(WriteBytes(path, bytes));
    // A null image is the one sign of refusal; the reason is not reported.
    QVERIFY(DecodePhoto(path, QSize(640, 480)).isNull());
    QVERIFY(DecodePhoto(dir_.filePath(QStringLiteral("missing.jpg")), QSize(640, 480)).isNull());
    QVERIFY(DecodePhoto(dir_.path(), QSize(640, 480)).isNull()); // a folder
}

void PhotosTest::readsByContentNotName() {
    const QString path = dir_.filePath(QStringLiteral("really-a-png.jpg"));
    QVERIFY(WriteBytes(path, PngOf(RedOverBlue(QSize(40, 40)))));
    // The 40 x 40 picture is enlarged to the full area, which shows that it was decoded as a PNG
    // although the name says otherwise.
    QCOMPARE(DecodePhoto(path, QSize(100, 100)).size(), QSize(100, 100));
}

void PhotosTest::pngChunksFit_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("fit");
    const QByteArray png = PngOf(RedOverBlue(QSize(40, 30)));
    QTest::newRow("whole") << png << true;
    // The walk over the chunks ends at IEND, so whatever follows it does not count against the
    // file.
    QTest::newRow("bytes after IEND are not read") << png + "junk" << true;
    QTest::newRow("cut in its data") << png.left(png.size() / 2) << false;
    // IEND is 12 bytes long: a zero length, the type and the checksum. Taking 2 bytes cuts into
    // the checksum; taking all 12, as in the next row, leaves only whole chunks, but no end.
    QTest::newRow("IEND cut") << png.chopped(2) << false;
    QTest::newRow("no IEND") << png.chopped(12) << false;
    QTest::newRow("chunk claims 1.4 GB") << WithChunkClaiming(png, 0x56000025) << false;
    // PNG limits a chunk length to 0x7FFFFFFF. This value is one above it and would turn negative
    // in a signed 32-bit number.
    QTest::newRow("length beyond the format") << WithChunkClaiming(png, 0x80000000u) << false;
    QTest::newRow("signature only") << png.left(8) << false;
    QTest::newRow("not a PNG") << QByteArray("GIF89a\x01\x00\x01\x00") << false;
}

void PhotosTest::pngChunksFit() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, fit);
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    // The check starts from the middle of the signature on purpose: it has to go back to the start
    // itself before reading, and must leave the device there whether the answer is yes or no.
    QVERIFY(buffer.seek(5));
    QCOMPARE(PngChunksFit(buffer), fit);
    QCOMPARE(buffer.pos(), 0); // left at its start for the decoder
}

void PhotosTest::sourceShowsEveryReadablePhoto() {
    const QString root = dir_.filePath(QStringLiteral("mixed"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/nested")));
    const QByteArray jpeg = JpegOf(RedOverBlue(QSize(300, 100)));
    QVERIFY(WriteBytes(root + QStringLiteral("/wide.jpg"), jpeg));
    QVERIFY(WriteBytes(root + QStringLiteral("/nested/portrait.jpg"),
                       WithOrientation(JpegOf(RedOverBlue(QSize(300, 200))), 6)));
    QVERIFY(WriteBytes(root + QStringLiteral("/alpha.png"), PngOf(RedOverBlue(QSize(50, 50)))));
    QVERIFY(WriteBytes(root + QStringLiteral("/cut.jpg"), jpeg.left(jpeg.size() / 2)));
    QVERIFY(WriteBytes(root + QStringLiteral("/notes.jpg"), "not a picture"));

    PhotoSource source(root, QSize(320, 240), 42);
    // Three of the five files can be shown, so six photos make two full rounds.
    QStringList shown;
    for (int i = 0; i < 6; ++i) {
        // An empty result means that nothing is ready yet, not that the source has ended. The
        // waiting macro keeps handling events between its attempts, so signals from the workers
        // can arrive.
        std::optional<Photo> photo;
        // Evaluated again after it holds: take only once.
        QTRY_VERIFY_WITH_TIMEOUT(photo || (photo = source.take()), 10000);
        QVERIFY(photo->image.width() <= 320 && photo->image.height() <= 240);
        // Together with the line above this says that the photo fits and touches at least one pair
        // of edges: 300 x 100 becomes 320 x 107, and the turned 200 x 300 becomes 160 x 240.
        QVERIFY(photo->image.width() == 320 || photo->image.height() == 240);
        shown << QDir(root).relativeFilePath(photo->path);
    }
    // Every readable photo once in the first round, and again in the second.
    QStringList firstRound = shown.mid(0, 3), secondRound = shown.mid(3);
    firstRound.sort();
    secondRound.sort();
    const QStringList readable{"alpha.png", "nested/portrait.jpg", "wide.jpg"};
    QCOMPARE(firstRound, readable);
    QCOMPARE(secondRound, readable);
    QVERIFY(!source.exhausted());
    // The count covers the files found by name, including the two that turned out to be
    // unreadable.
    QCOMPARE(source.listedCount(), 5);
}

void PhotosTest::sourceOfNothingReadableIsExhausted_data() {
    QTest::addColumn<QString>("folder");
    QTest::newRow("missing") << QStringLiteral("missing-folder");
    QTest::newRow("empty") << QStringLiteral("empty-folder");
    QTest::newRow("only bad files") << QStringLiteral("bad-folder");
}

void PhotosTest::sourceOfNothingReadableIsExhausted() {
    QFETCH(QString, folder);
    const QString root = dir_.filePath(folder);
    if (folder != QLatin1String("missing-folder"))
        QVERIFY(QDir().mkpath(root));
    if (folder == QLatin1String("bad-folder")) {
        // Both names pass the lister, but neither file can be decoded. The source reaches its end
        // by dropping its last candidate, a different way from finding no files at all.
        QVERIFY(WriteBytes(root + QStringLiteral("/a.jpg"), "text"));
        QVERIFY(WriteBytes(root + QStringLiteral("/b.png"), "more text"));
    }
    PhotoSource source(root, QSize(320, 240), 1);
    // The workers are done before anyone listens, and no event is handled meanwhile: a
    // receiver connected right after construction must still be woken to see the end.
    QDeadlineTimer deadline(10000);
    // msleep blocks this thread without running its event loop. QTest::qWait would deliver waiting
    // events before the spy below exists, and the case being tested would be lost.
    while (!source.exhausted() && !deadline.hasExpired())
        QThread::msleep(5);
    QVERIFY(source.exhausted());
    QSignalSpy changed(&source, &PhotoSource::changed);
    QVERIFY(!source.take());
    // The signal is counted only now, when the macro lets events run. The spy must be connected
    // before that, and take() must have come back empty.
    QTRY_VERIFY(changed.count() >= 1);
}

void PhotosTest::sourceHoldsDecoding() {
    const QString root = dir_.filePath(QStringLiteral("held"));
    QVERIFY(QDir().mkpath(root));
    for (const char* name : {"a.jpg", "b.jpg"})
        QVERIFY(WriteBytes(root + QLatin1Char('/') + QLatin1String(name),
                           JpegOf(RedOverBlue(QSize(64, 48)))));
    PhotoSource source(root, QSize(64, 48), 9);
    std::optional<Photo> first;
    QTRY_VERIFY(first || (first = source.take()));
    source.hold(true);
    // Nothing new is decoded while held (at most one decoding already under way finishes).
    QTest::qWait(300);
    // Taking a photo makes room for the next one, which would normally set the decoder going. The
    // second wait and take show that the hold prevents this: both tries together yield one photo
    // at most.
    int taken = source.take() ? 1 : 0;
    QTest::qWait(300);
    taken += source.take() ? 1 : 0;
    QVERIFY(taken <= 1);
    source.hold(false);
    std::optional<Photo> next;
    // take(true) takes the photo and sets the hold in one call. With a separate hold(true)
    // afterwards, the decoder could begin on the next photo in the gap between the two.
    QTRY_VERIFY(next || (next = source.take(true)));
    // Taken with a hold: the decoder, idle with its one photo waiting, starts nothing more.
    QTest::qWait(300);
    QVERIFY(!source.take());
    // Releasing the hold must be enough to wake the decoder; there is no further take that could
    // do so.
    source.hold(false);
    std::optional<Photo> last;
    QTRY_VERIFY(last || (last = source.take()));
}

void PhotosTest::sourceStartsAnywhere() {
    // Every start of a show over the same folder must be able to open with any of its photos,
    // not with the first directory entry each time. The folder is large enough that its walk
    // is still going when the decoder is ready for its first photo.
    const QString root = dir_.filePath(QStringLiteral("starts"));
    QVERIFY(QDir().mkpath(root));
    constexpr int Files = 600;
    const QByteArray jpeg = JpegOf(RedOverBlue(QSize(16, 12)));
    for (int i = 0; i < Files; ++i)
        QVERIFY(WriteBytes(QStringLiteral("%1/%2.jpg").arg(root).arg(i), jpeg));
    // The first photo is drawn evenly from the first batch, which holds a few hundred files
    // (at least 100 even on a slow walk). The chance that any one file opens more than 10 of
    // 60 starts is then below 100 * C(60, 11) / 100^11, about 4e-9. The seeds are fixed, so
    // the draws are the same in every run; the bound says they are not a lucky pick.
    constexpr int Starts = 60;
    constexpr int MostStartsOfOneFile = 10;
    QMap<QString, int> firsts;
    for (int start = 0; start < Starts; ++start) {
        PhotoSource source(root, QSize(16, 12), static_cast<quint32>(start + 1));
        std::optional<Photo> photo;
        QTRY_VERIFY_WITH_TIMEOUT(photo || (photo = source.take()), 10000);
        ++firsts[QFileInfo(photo->path).fileName()];
    }
    const auto most = std::max_element(firsts.cbegin(), firsts.cend());
    QVERIFY2(
        *most <= MostStartsOfOneFile,
        qPrintable(
            QStringLiteral("%1 opened %2 of %3 starts").arg(most.key()).arg(*most).arg(Starts)));
}

void PhotosTest::sourceDecodesAtTheZoomedSize() {
    const QString root = dir_.filePath(QStringLiteral("zoomed"));
    QVERIFY(QDir().mkpath(root));
    QVERIFY(WriteBytes(root + QStringLiteral("/wide.jpg"), JpegOf(RedOverBlue(QSize(1200, 800)))));
    PhotoSource source(root, QSize(300, 300), 3, nullptr, PanZoomScale);
    std::optional<Photo> photo;
    QTRY_VERIFY(photo || (photo = source.take()));
    QCOMPARE(photo->image.size(), ZoomedSize(QSize(300, 200), PanZoomScale));
}

void PhotosTest::pictureCountText_data() {
    QTest::addColumn<int>("pictures");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << true << "No pictures found: the shipped pictures will play";
    QTest::newRow("one") << 1 << true << "1 picture";
    QTest::newRow("two") << 2 << true << "2 pictures";
    QTest::newRow("thousands") << 1234 << true << "1,234 pictures";
    QTest::newRow("a million") << 1000000 << true << "1,000,000 pictures";
    QTest::newRow("starting") << 0 << false << "Counting pictures...";
    QTest::newRow("under way") << 5678 << false << "5,678 pictures so far...";
}

void PhotosTest::pictureCountText() {
    QFETCH(int, pictures);
    QFETCH(bool, finished);
    QFETCH(QString, text);
    QCOMPARE(PictureCountText(pictures, finished), text);
}

void PhotosTest::counterCountsWhatTheShowPlays() {
    // What the source would show, subfolders included; files it refuses do not count.
    const QString root = dir_.filePath(QStringLiteral("counted"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/nested/.hidden")));
    const QByteArray jpeg = JpegOf(RedOverBlue(QSize(30, 20)));
    QVERIFY(WriteBytes(root + QStringLiteral("/a.jpg"), jpeg));
    QVERIFY(WriteBytes(root + QStringLiteral("/nested/b.JPG"), jpeg));
    QVERIFY(WriteBytes(root + QStringLiteral("/nested/c.png"), PngOf(RedOverBlue(QSize(8, 8)))));
    QVERIFY(WriteBytes(root + QStringLiteral("/nested/.hidden/d.jpg"), jpeg));
    QVERIFY(WriteBytes(root + QStringLiteral("/cut.jpg"), jpeg.left(jpeg.size() / 2)));
    QVERIFY(WriteBytes(root + QStringLiteral("/notes.jpg"), "not a picture"));
    QVERIFY(WriteBytes(root + QStringLiteral("/huge.jpg"), WithFrameSize(jpeg, 40000, 100)));
    QVERIFY(WriteBytes(root + QStringLiteral("/readme.txt"), "text"));
    PictureCounter counter(root);
    QSignalSpy counted(&counter, &PictureCounter::counted);
    QTRY_VERIFY(!counted.isEmpty() && counted.back().at(1).toBool());
    QCOMPARE(counted.back().at(0).toInt(), 3);
    // The count reports its end once, last.
    QCOMPARE(std::count_if(counted.cbegin(), counted.cend(),
                           [](const QList<QVariant>& args) { return args.at(1).toBool(); }),
             1);
}

// This main creates a QCoreApplication, so the tests have the event loop that signals and waiting
// need, but require no display.
QTEST_GUILESS_MAIN(PhotosTest)
#include "photos_test.moc"
