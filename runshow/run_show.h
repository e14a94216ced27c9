#pragma once

namespace pelorix {

// Gives the show flags their starting values and shows the saver window modally; returns
// when it has closed.
void RunShow();

// RunShow's first part: the show flags' starting values, then pending events once. For a
// show that plays somewhere else than over the screen.
void PrepareShow();

} // namespace pelorix
