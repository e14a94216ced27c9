#include "effects/parallel_rows.h"

#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <exception>
#include <latch>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace pelorix::effects {

namespace {

// A frame of the 4K stage is bound by memory more than by arithmetic: beyond four threads the
// memory bus, not the cores, sets the pace.
constexpr int DefaultThreads = 4;
// Below this many pixels' worth of work a band is not worth a thread's wake-up.
constexpr long long MinimumWorkPerBand = 256 * 1024;

std::atomic<int>& Threads() {
    static std::atomic<int> threads{std::clamp(QThread::idealThreadCount(), 1, DefaultThreads)};
    return threads;
}

QThreadPool& Pool() {
    // A pool of the effects' own, so that no other user of the global pool delays a frame.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(16);
        p->setExpiryTimeout(-1); // threads stay: a show draws frames for as long as it runs
        return p;
    }();
    return *pool;
}

// A band for a pooled thread. Qt's pool passes it to the thread under a lock of its own, which a
// ThreadSanitizer build cannot see in a Qt not built with it; the task tells the sanitizer what
// that lock guarantees: what its starter did before start() happens before it runs. In other
// builds it is a plain runnable.
class BandTask final : public QRunnable {
  public:
    explicit BandTask(std::function<void()> work) : work_(std::move(work)) {
#if defined(__SANITIZE_THREAD__)
        __tsan_release(this);
#endif
    }
    void run() override {
#if defined(__SANITIZE_THREAD__)
        __tsan_acquire(this);
#endif
        work_();
    }

  private:
    std::function<void()> work_;
};

} // namespace

int DrawingThreads() {
    return Threads().load();
}

void SetDrawingThreads(int threads) {
    Threads().store(std::clamp(threads, 1, 16));
}

void ForRowBands(int begin, int end, long long rowWork, const std::function<void(int, int)>& draw) {
    const int rows = end - begin;
    if (rows <= 0)
        return;
    const long long work = static_cast<long long>(rows) * std::max(1LL, rowWork);
    const int bands = static_cast<int>(
        std::clamp<long long>(work / MinimumWorkPerBand, 1, std::min(DrawingThreads(), rows)));
    if (bands == 1) {
        draw(begin, end);
        return;
    }
    std::latch done(bands - 1);
    std::exception_ptr failure;
    std::atomic_flag failed = ATOMIC_FLAG_INIT;
    auto band = [&](int i) {
        return std::pair{begin + static_cast<int>(static_cast<long long>(rows) * i / bands),
                         begin + static_cast<int>(static_cast<long long>(rows) * (i + 1) / bands)};
    };
    for (int i = 1; i < bands; ++i) {
        const auto [first, last] = band(i);
        Pool().start(new BandTask([&, first, last] {
            try {
                draw(first, last);
            } catch (...) {
                if (!failed.test_and_set())
                    failure = std::current_exception();
            }
            done.count_down();
        }));
    }
    const auto [first, last] = band(0);
    try {
        draw(first, last);
    } catch (...) {
        done.wait();
        throw;
    }
    done.wait();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace pelorix::effects
