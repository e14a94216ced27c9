#include "photos/folder_lister.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QImageReader>

namespace pelorix {

namespace {

// A batch is handed on when it is this large or has waited this long, whichever comes first.
constexpr qsizetype BatchFiles = 512;
constexpr qint64 BatchWaitMs = 50;
// The show draws its first photo from the first batch, so that batch gathers what the walk
// finds in its first moments instead of going alone with the first directory entry, which
// would then open every show. A folder's entries come from the kernel by the hundred in well
// under a millisecond, so the wait is short beside the first photo's decoding; it is bounded
// for trees that are slow to walk.
constexpr qint64 FirstBatchWaitMs = 20;

} // namespace

QStringList PictureNamePatterns() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return patterns;
}

void ListPictureFiles(const QString& folder, const std::atomic<bool>& stop,
                      const std::function<void(const QStringList&)>& batch) {
    if (folder.isEmpty())
        return;
    QDir dir(folder);
    dir.setNameFilters(PictureNamePatterns());
    dir.setFilter(QDir::Files | QDir::Readable | QDir::AllDirs | QDir::NoDotAndDotDot);
    // Name filters match without regard to case ("IMG_0001.JPG").
    dir.setSorting(QDir::NoSort);
    QDirIterator it(dir, QDirIterator::Subdirectories);
    const qsizetype rootLength = dir.path().size();
    QStringList found;
    QElapsedTimer sinceBatch;
    sinceBatch.start();
    int total = 0;
    qint64 waitMs = FirstBatchWaitMs;
    while (!stop.load(std::memory_order_relaxed) && total < MaxListedFiles && it.hasNext()) {
        const QString path = it.next();
        // The walk goes into hidden folders too (thumbnail caches, say): their files stay out.
        if (!it.fileInfo().isFile() || QStringView(path).mid(rootLength).contains(u"/."))
            continue;
        found << path;
        ++total;
        if (found.size() >= BatchFiles || sinceBatch.elapsed() >= waitMs) {
            batch(found);
            found.clear();
            sinceBatch.restart();
            waitMs = BatchWaitMs;
        }
    }
    if (!found.isEmpty() && !stop.load(std::memory_order_relaxed))
        batch(found);
}

} // namespace pelorix
