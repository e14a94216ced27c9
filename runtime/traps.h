#pragma once
// The two error-trap kinds of the forms runtime, as step lists: each step runs in its own try,
// and a failing step never stops the ones after it.
#include <QLoggingCategory>
#include <functional>
#include <initializer_list>
#include <source_location>

namespace pelorix {

using Step = std::function<void()>;

// "Report and resume with the next statement": a failure sets Err() and calls report().
void ResumeNextReporting(std::initializer_list<Step> steps, const std::function<void()>& report);

// "Ignore and resume with the next statement". A failure sets Err() and is logged with the
// caller's site and the step's number.
void ResumeNextIgnoring(std::initializer_list<Step> steps,
                        std::source_location site = std::source_location::current());

// Runs one handler body so that no exception can leave a Qt event handler. A failure sets
// Err() and is logged with the caller's site.
void Guarded(const Step& body,
             std::source_location site = std::source_location::current()) noexcept;

// Errors that a trap swallows are logged here at info level, so the program stays silent
// unless asked: QT_LOGGING_RULES="pelorix.trap.info=true".
Q_DECLARE_LOGGING_CATEGORY(lcTrap)

// Logs the exception in flight as swallowed at `site` (Err() is left alone), and hands the
// message to the trap watcher. Call it only inside a catch block.
void LogSwallowedError(std::source_location site, int step = 0) noexcept;

// Sees every swallowed error as logged; the tests install one that fails the test. nullptr
// removes it.
using TrapWatcher = void (*)(const QString& message);
void SetTrapWatcher(TrapWatcher watcher);

} // namespace pelorix
