#include "traps.h"

#include "runtime_error.h"

#include <exception>

namespace pelorix {

Q_LOGGING_CATEGORY(lcTrap, "pelorix.trap", QtWarningMsg)

namespace {

TrapWatcher& Watcher() {
    static TrapWatcher watcher = nullptr;
    return watcher;
}

// The exception in flight as the runtime would number it, with what a foreign one says.
QString Describe() {
    try {
        throw;
    } catch (const RuntimeError& e) {
        return QStringLiteral("error %1 \"%2\"").arg(e.number()).arg(e.description());
    } catch (const std::bad_alloc&) {
        return QStringLiteral("error %1 \"%2\"")
            .arg(ErrOutOfMemory)
            .arg(ErrorDescription(ErrOutOfMemory));
    } catch (const std::exception& e) {
        return QStringLiteral("error %1 \"%2\" (%3)")
            .arg(ErrIllegalFunctionCall)
            .arg(ErrorDescription(ErrIllegalFunctionCall), QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return QStringLiteral("error %1 \"%2\" (not a std::exception)")
            .arg(ErrIllegalFunctionCall)
            .arg(ErrorDescription(ErrIllegalFunctionCall));
    }
}

} // namespace

void SetTrapWatcher(TrapWatcher watcher) {
    Watcher() = watcher;
}

void LogSwallowedError(std::source_location site, int step) noexcept {
    try {
        QString message = Describe() + QStringLiteral(" swallowed at %1:%2")
                                           .arg(QString::fromUtf8(site.file_name()))
                                           .arg(site.line());
        if (step > 0)
            message += QStringLiteral(", step %1").arg(step);
        message += QStringLiteral(" in %1").arg(QString::fromUtf8(site.function_name()));
        qCInfo(lcTrap).noquote() << message;
        if (Watcher())
            Watcher()(message);
    } catch (...) {
        // Out of memory while describing it: the trap holds all the same.
    }
}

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
            Guarded(report);
        }
    }
}

namespace {

void Run(const Step& body, std::source_location site, int step) noexcept {
    try {
        body();
    } catch (...) {
        try {
            SetErrFromCurrentException();
        } catch (...) {
        }
        LogSwallowedError(site, step);
    }
}

} // namespace

void ResumeNextIgnoring(std::initializer_list<Step> steps, std::source_location site) {
    int number = 0;
    for (const Step& step : steps)
        Run(step, site, ++number);
}

void Guarded(const Step& body, std::source_location site) noexcept {
    Run(body, site, 0);
}

} // namespace pelorix
