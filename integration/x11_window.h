#pragma once
// The few questions about X windows that Qt does not answer: whether a window id names a
// window, how big it is, and which window is the screen's root.
#include <QSize>
#include <QtGlobal>
#include <optional>

namespace pelorix {

// True when the program runs on an X server (Qt's xcb platform, Xwayland included).
bool OnX11();

// The size of the window `id`, or nullopt when no such window exists (or not on X11).
std::optional<QSize> X11WindowSize(quint32 id);

// The root window of the default screen; 0 when not on X11.
quint32 X11RootWindow();

} // namespace pelorix
