#include "photos/picture_counter.h"

#include "photos/folder_lister.h"
#include "photos/photo_decoder.h"

#include <QElapsedTimer>
#include <QLocale>

namespace pelorix {

namespace {

// A count under way is reported this often at most.
constexpr qint64 ReportEveryMs = 100;

} // namespace

PictureCounter::PictureCounter(const QString& folder, QObject* parent) : QObject(parent) {
    worker_ = std::thread([this, folder] { count(folder); });
}

PictureCounter::~PictureCounter() {
    stop_ = true;
    worker_.join();
}

void PictureCounter::count(const QString& folder) {
    int pictures = 0;
    QElapsedTimer sinceReport;
    sinceReport.start();
    try {
        ListPictureFiles(folder, stop_, [&](const QStringList& found) {
            for (const QString& path : found) {
                if (stop_.load(std::memory_order_relaxed))
                    return;
                if (PhotoLooksShowable(path))
                    ++pictures;
                if (sinceReport.elapsed() >= ReportEveryMs) {
                    report(pictures, false);
                    sinceReport.restart();
                }
            }
        });
    } catch (...) {
        // A folder that cannot be walked further is counted as far as it went.
    }
    if (!stop_)
        report(pictures, true);
}

void PictureCounter::report(int pictures, bool finished) {
    // Queued to the counter's thread; a counter destroyed first drops what is still queued.
    QMetaObject::invokeMethod(
        this, [this, pictures, finished] { emit counted(pictures, finished); },
        Qt::QueuedConnection);
}

QString PictureCountText(int pictures, bool finished) {
    const QString number = QLocale(QLocale::English).toString(pictures);
    if (!finished)
        return pictures == 0 ? QStringLiteral("Counting pictures...")
                             : QStringLiteral("%1 pictures so far...").arg(number);
    if (pictures == 0)
        return QStringLiteral("No pictures found: the shipped pictures will play");
    return pictures == 1 ? QStringLiteral("1 picture") : QStringLiteral("%1 pictures").arg(number);
}

} // namespace pelorix
