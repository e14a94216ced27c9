/*
 * Splits the show in two: PrepareShow resets the flags and handles pending events, and RunShow
 * calls it before opening the window in a trap of its own.
 */
#include "startup/run_show/run_show.h"

#include "platform/core/events.h"
#include "platform/core/traps.h"
#include "show/frm_save.h"
#include "startup/globals.h"

namespace pelorix {

void PrepareShow() {
    ResumeNextIgnoring({
        [] { endShow = false; },
        [] { ignoreFirstMove = true; },
        [] { pauseBusy = false; },
        [] { stopNow = false; },
        [] { DoEvents(); },
    });
}

void RunShow() {
    PrepareShow();
    ResumeNextIgnoring({
        [] {
            FrmSave frm;
            frm.showModal();
        },
    });
}

} // namespace pelorix
