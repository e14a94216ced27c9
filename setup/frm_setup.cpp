#include "setup/frm_setup.h"

namespace pelorix {

FrmSetup::FrmSetup(QWidget* parent)
    : Form(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(QStringLiteral("Pelorix Screensaver"));
}

FrmSetup::~FrmSetup() = default;

} // namespace pelorix
