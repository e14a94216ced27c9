// Checks the pictures that ship and the generator that makes them: every file the show and the
// dialogs load is there, decodes, and has the size the layout is made for; the generator gives
// the same bytes for the same seed (so the committed files can be remade) and other pictures
// for another seed.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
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

bool RunGenerator(const QString& outDir, const QString& seed) {
    QProcess generator;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    generator.setProcessEnvironment(env);
    generator.start(QStringLiteral(PICTURE_GENERATOR), {outDir, seed});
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
        const QSize full(640, 480);
        const QSize strip(441, 36);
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
    }

    void sizes() {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        const QString path = QStringLiteral(PICTURES_DIR "/") + name;
        QImage image;
        QVERIFY2(image.load(path), qPrintable(path));
        QCOMPARE(image.size(), size);
    }

    void sameSeedSameFiles() {
        QTemporaryDir first;
        QTemporaryDir second;
        QVERIFY(RunGenerator(first.path(), QStringLiteral("7")));
        QVERIFY(RunGenerator(second.path(), QStringLiteral("7")));
        const QStringList names = QDir(first.path()).entryList(QDir::Files, QDir::Name);
        QCOMPARE(names.size(), 21); // seventeen show pictures, banner, about, icon PNG and SVG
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
