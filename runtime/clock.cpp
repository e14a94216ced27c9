#include "clock.h"

#include <QTime>

namespace pelorix {

namespace {
std::function<double()>& source() {
    static std::function<double()> s;
    return s;
}
} // namespace

double Timer() {
    if (source())
        return source()();
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

void SetTimeOfDaySource(std::function<double()> s) { source() = std::move(s); }

} // namespace pelorix
