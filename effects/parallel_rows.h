#pragma once
// Drawing a frame by bands of rows on a few threads. Every row is written by exactly one band
// and depends only on its own inputs, so the frame is the same whatever the number of threads.
#include <functional>

namespace pelorix::effects {

// Runs draw(first, last) over [begin, end) in bands, on the calling thread and up to
// DrawingThreads() - 1 pooled ones; small jobs (fewer than about `minimumWork` units, a unit
// being a row times `rowWork`) run on the calling thread alone. Returns when all bands are
// done.
void ForRowBands(int begin, int end, long long rowWork, const std::function<void(int, int)>& draw);

// The number of threads a frame is drawn with (at least 1). Settable for benchmarks and tests.
int DrawingThreads();
void SetDrawingThreads(int threads);

} // namespace pelorix::effects
