#include "active_window.h"

#include <QApplication>

namespace pelorix {

QWidget* GetActiveWindow() { return QApplication::activeWindow(); }

} // namespace pelorix
