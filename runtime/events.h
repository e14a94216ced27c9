#pragma once
// Processing pending events, as the runtime's DoEvents does.

namespace pelorix {

// Processes every pending event once and returns.
void DoEvents();

// Processes pending events, then sleeps until the next event arrives or maxMs passes.
// Used by waits so that a waiting program costs no processor time.
void DoEventsAndWait(int maxMs);

} // namespace pelorix
