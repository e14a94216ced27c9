/*
 * Joins the input grab and the monitor covers into one switch. The hooks set in the constructor
 * enter each cover in the grab's on-top list and take it out before deletion, including when
 * monitors change in mid-show.
 */
#include "show/show_protection.h"

#include "show/input_grab.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace pelorix {

ShowProtection::ShowProtection(QWidget* show) : show_(show), covers_(show) {
    // Covers are kept above other clients' windows, like the show.
    covers_.onCoverMade([](QWidget* cover) { InputGrab::instance().keepOnTop(cover); });
    covers_.onCoverGone([](QWidget* cover) { InputGrab::instance().releaseOnTop(cover); });
}

ShowProtection::~ShowProtection() {
    stop();
}

void ShowProtection::ForbidCoreDumps() {
    // Both the soft and the hard limit become 0, and an unprivileged process cannot raise the hard
    // one again. stop() does not undo this.
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void ShowProtection::start() {
    if (running_ || !show_)
        return;
    running_ = true;
    ForbidCoreDumps();
    InputGrab& grab = InputGrab::instance();
    grab.keepOnTop(show_);
    grab.push(show_);
    covers_.start();
}

void ShowProtection::stop() {
    if (!running_)
        return;
    running_ = false;
    // Covers go first, while the show still holds the input.
    covers_.stop();
    InputGrab& grab = InputGrab::instance();
    grab.releaseOnTop(show_);
    grab.remove(show_);
}

bool ShowProtection::inputHeld() const {
    const InputGrab& grab = InputGrab::instance();
    return running_ && grab.held();
}

} // namespace pelorix
