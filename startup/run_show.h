#pragma once

namespace pelorix {

// Gives the show flags their starting values and shows the saver window modally; returns
// when it has closed.
void RunShow();

} // namespace pelorix
