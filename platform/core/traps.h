#pragma once
// The two error-trap kinds of the forms runtime, as step lists: each step runs in its own try,
// and a failing step never stops the ones after it.
#include <functional>
#include <initializer_list>

namespace pelorix {

using Step = std::function<void()>;

// "Report and resume with the next statement": a failure sets Err() and calls report().
void ResumeNextReporting(std::initializer_list<Step> steps, const std::function<void()>& report);

// "Ignore and resume with the next statement".
void ResumeNextIgnoring(std::initializer_list<Step> steps);

// Runs one handler body so that no exception can leave a Qt event handler.
void Guarded(const Step& body) noexcept;

} // namespace pelorix
