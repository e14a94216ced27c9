/*
 * Runs the show as one list of trapped steps, with the flags reset and pending events handled
 * before the saver window opens modally.
 */
#include "startup/run_show.h"

#include "platform/events.h"
#include "platform/traps.h"
#include "show/frm_save.h"
#include "startup/globals.h"

namespace pelorix {

void RunShow() {
    ResumeNextIgnoring({
        [] { endShow = false; },
        [] { ignoreFirstMove = true; },
        [] { pauseBusy = false; },
        [] { stopNow = false; },
        [] { DoEvents(); },
        [] {
            FrmSave frm;
            frm.showModal();
        },
    });
}

} // namespace pelorix
