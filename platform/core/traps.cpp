#include "traps.h"

#include "runtime_error.h"

namespace pelorix {

void ResumeNextReporting(std::initializer_list<Step> steps, const std::function<void()>& report) {
    for (const Step& step : steps) {
        try {
            step();
        } catch (...) {
            // Recording the error may itself run out of memory; the trap still holds.
            try {
                SetErrFromCurrentException();
            } catch (...) {
            }
            // If report itself throws, its error replaces the step's in Err() and is logged with
            // this line as the site, because the default argument is evaluated here.
            Guarded(report);
        }
    }
}

void ResumeNextIgnoring(std::initializer_list<Step> steps) {
    for (const Step& step : steps) {
        Guarded(step);
    }
}

void Guarded(const Step& body) noexcept {
    try {
        body();
    } catch (...) {
        try {
            SetErrFromCurrentException();
        } catch (...) {
        }
    }
}

} // namespace pelorix
