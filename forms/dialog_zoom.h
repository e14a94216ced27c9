#pragma once
// How much larger than their design the program's dialogs are drawn. While a show plays on a
// stage fitted to its monitor, its password prompt and message boxes take the stage's scale,
// so that they are as legible on a large screen as the design was on its 640 x 480 one. They
// are laid out at that size (fonts, frames, places), never stretched as pictures.
namespace pelorix {

// 1 unless a show with a fitted stage runs.
double DialogZoom();
// A zoom that is not a positive finite number counts as 1.
void SetDialogZoom(double zoom);

// A length of the design in pixels at the zoom, rounded; a line at least a pixel wide stays
// visible however small the zoom.
int Zoomed(int designPixels, double zoom);

} // namespace pelorix
