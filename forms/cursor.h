#pragma once
// Moving the mouse pointer to a screen position in pixels (SetCursorPos).
#include <QPoint>
#include <functional>

namespace pelorix {

// The position is clamped to the screen's last pixel: X11 takes 16-bit coordinates,
// so a position far beyond the screen would otherwise wrap round to the far side.
void SetCursorPos(int x, int y);

// Pure: where a request lands on a screen of the given pixel size.
QPoint ClampToScreen(int x, int y, int screenWidth, int screenHeight);

// Tests see the moves instead of the pointer moving.
void SetCursorPosHook(std::function<void(QPoint)> hook);

} // namespace pelorix
