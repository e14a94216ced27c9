#pragma once
// Counting, on a worker thread, the pictures of a folder that the show would play: the files
// the show lists whose headers promise a picture it can decode. The count grows as it goes
// and is reported now and then, so that a folder of many thousands keeps nobody waiting.
#include <QObject>
#include <QString>

#include <atomic>
#include <thread>

namespace pelorix {

class PictureCounter : public QObject {
    Q_OBJECT
  public:
    // Starts counting at once.
    explicit PictureCounter(const QString& folder, QObject* parent = nullptr);
    // Stops the count; a file being looked at is finished first.
    ~PictureCounter() override;

  signals:
    // The pictures found so far; `finished` once the whole folder has been counted. Emitted on
    // the counter's own thread from its event loop, the last time with `finished` true.
    void counted(int pictures, bool finished);

  private:
    void count(const QString& folder);
    void report(int pictures, bool finished);

    std::atomic<bool> stop_{false};
    std::thread worker_;
};

// What the setup dialog says about a count: "1,234 pictures", "1 picture", and for a folder
// without any "No pictures found: the shipped pictures will play"; while counting, how many
// so far.
QString PictureCountText(int pictures, bool finished);

} // namespace pelorix
