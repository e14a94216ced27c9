#include "runshow/run_show.h"

#include "runtime/events.h"
#include "runtime/traps.h"
#include "settings/globals.h"
#include "show/frm_save.h"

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
