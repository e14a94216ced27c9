#pragma once
// The time of day in seconds since midnight, with fractions (the runtime's Timer).
#include <functional>

namespace pelorix {

double Timer();

// Tests pass the time in; an empty function restores the real local clock.
void SetTimeOfDaySource(std::function<double()> source);

} // namespace pelorix
