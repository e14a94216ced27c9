// Checks the pictures that ship and the generator that makes them: every file the show and the
// dialogs load is there, decodes, and has the size the layout is made for at the resolution it
// ships in (the show's at 4.5 pixels per design pixel, for a stage of 2880 x 2160; the dialogs'
// at 1 and 2); together they stay small enough for a package; the generator gives the same
// bytes for the same seed (so the committed files can be remade) and other pictures for
// another seed.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray Digest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// At the design's size, which is quick: what is checked here does not depend on the scale.
bool RunGenerator(const QString& outDir, const QString& seed) {
    QProcess generator;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    generator.setProcessEnvironment(env);
    generator.start(QStringLiteral(PICTURE_GENERATOR),
                    {outDir, seed, QStringLiteral("--scale"), QStringLiteral("1")});
    return generator.waitForFinished(120000) && generator.exitStatus() == QProcess::NormalExit &&
           generator.exitCode() == 0;
}

} // namespace

class ShippedPicturesTest : public QObject {
    Q_OBJECT

  private slots:
    void sizes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        const QSize full(2880, 2160);
        const QSize strip(1985, 162); // 441 x 36 at the same scale
        QTest::newRow("title") << "pelorix.jpg" << full;
        for (int step : {1, 4, 7, 9, 11, 13})
            QTest::newRow(qPrintable(QStringLiteral("text%1").arg(step)))
                << QStringLiteral("text%1.jpg").arg(step) << strip;
        for (int step : {2, 3, 5, 6, 8, 10, 12, 14, 15})
            QTest::newRow(qPrintable(QStringLiteral("pic%1").arg(step)))
                << QStringLiteral("pic%1.jpg").arg(step) << full;
        QTest::newRow("closing") << "text16.jpg" << full;
        QTest::newRow("banner") << "banner.jpg" << QSize(340, 66);
        QTest::newRow("about") << "about.jpg" << QSize(433, 352);
        QTest::newRow("icon") << "pelorix.png" << QSize(256, 256);
        QTest::newRow("banner @2x") << "banner@2x.jpg" << QSize(680, 132);
        QTest::newRow("about @2x") << "about@2x.jpg" << QSize(866, 704);
        QTest::newRow("icon @2x") << "pelorix@2x.png" << QSize(512, 512);
    }

    void sizes() {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        const QString path = QStringLiteral(PICTURES_DIR "/") + name;
        QImage image;
        QVERIFY2(image.load(path), qPrintable(path));
        QCOMPARE(image.size(), size);
    }

    void smallEnoughForAPackage() {
        qint64 total = 0;
        for (const QFileInfo& file : QDir(QStringLiteral(PICTURES_DIR)).entryInfoList(QDir::Files))
            total += file.size();
        QVERIFY2(total < 20 * 1024 * 1024, qPrintable(QString::number(total)));
    }

    void sameSeedSameFiles() {
        QTemporaryDir first;
        QTemporaryDir second;
        QVERIFY(RunGenerator(first.path(), QStringLiteral("7")));
        QVERIFY(RunGenerator(second.path(), QStringLiteral("7")));
        const QStringList names = QDir(first.path()).entryList(QDir::Files, QDir::Name);
        // Seventeen show pictures; banner, about and icon PNG, each also @2x; the icon's SVG.
        QCOMPARE(names.size(), 24);
        QCOMPARE(QDir(second.path()).entryList(QDir::Files, QDir::Name), names);
        for (const QString& name : names)
            QVERIFY2(Digest(first.filePath(name)) == Digest(second.filePath(name)),
                     qPrintable(name));
    }

    void otherSeedOtherScenes() {
        QTemporaryDir first;
        QTemporaryDir second;
        QVERIFY(RunGenerator(first.path(), QStringLiteral("7")));
        QVERIFY(RunGenerator(second.path(), QStringLiteral("8")));
        for (const char* name : {"pic2.jpg", "pic3.jpg", "pic8.jpg", "pelorix.jpg"})
            QVERIFY2(Digest(first.filePath(name)) != Digest(second.filePath(name)), name);
    }
};

QTEST_GUILESS_MAIN(ShippedPicturesTest)
#include "shipped_pictures_test.moc"
