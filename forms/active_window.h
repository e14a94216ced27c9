#pragma once
// The active top-level window (GetActiveWindow).
class QWidget;

namespace pelorix {

QWidget* GetActiveWindow();

} // namespace pelorix
