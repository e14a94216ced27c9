#include "show/frm_save.h"

namespace pelorix {

// Minimal window until the picture script lands: black, full screen, closed by any key.
FrmSave::FrmSave(QWidget* parent) : Form(parent, Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("Pelorix ScreenSaver"));
    setBackColor(Qt::black);
    setKeyPreview(false);
}

FrmSave::~FrmSave() = default;

} // namespace pelorix
