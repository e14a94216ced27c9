#pragma once
// What start-up does differently on a Linux desktop: the settings folder, per-run values from
// the screen-saver daemon, the show inside the daemon's window, and the end on a signal.
#include "integration/command_line.h"

#include <QString>
#include <optional>

namespace pelorix {

// Puts the values that `overrides` holds into the settings globals and returns the values
// they replaced, so that ApplyOverrides(returned) puts the settings file's values back before
// they are saved.
RunOverrides ApplyOverrides(const RunOverrides& overrides);

// The window an embedded show plays in: the window the request names, or the screen's root
// for --root outside the daemon. Needs the application (a display connection); nullopt with
// a one-line reason in `error` when there is no such window.
std::optional<quint32> EmbeddingTarget(const StartRequest& request, QString& error);

// The show inside the window `host` (see EmbeddingTarget), scaled to fit; returns when the
// show has ended: on a signal, or when the window is gone.
void RunEmbeddedShow(quint32 host);

// SIGTERM or SIGINT: the show ends as accepted (no prompt) and every other dialog closes, so
// that start-up goes on to save the settings and end.
void EndAllWindows();
// Ends the running show (the setup's preview) and leaves every other window open: a lock
// started over this instance takes the display's input.
void EndShows();

} // namespace pelorix
