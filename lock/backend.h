#pragma once
// What the guard needs from a display system: covers over every monitor, the grab of
// keyboard and pointer, the child's frame on the show's monitor, and the input it passes on.
// The X11 backend is one; a Wayland one fits the same shape.
#include "lock/channel.h"
#include "lock/supervision.h"

#include <vector>

namespace pelorix::lock {

class SharedFrame;

struct FrameSize {
    int width = 0;
    int height = 0;
    bool operator==(const FrameSize&) const = default;
};

class BackendListener {
  public:
    // A Key, Motion or Button, positions relative to the show monitor's origin.
    virtual void OnInput(const GuardMessage& input) = 0;
    // The show monitor's size changed; the frame must follow.
    virtual void OnFrameSizeChanged(FrameSize size) = 0;
    // The last Present() has been copied out of the frame; the child may draw again.
    virtual void OnFrameCopied() = 0;

  protected:
    ~BackendListener() = default;
};

class Backend {
  public:
    virtual ~Backend() = default;

    // The descriptors to poll for reading; they may change after Dispatch().
    virtual std::vector<int> Fds() const = 0;
    // Handles everything the display has sent, without blocking. False when the display is
    // gone for good (the session ended).
    virtual bool Dispatch(BackendListener& listener) = 0;

    // True while keyboard and pointer are both held. Input arrives only then.
    virtual bool Grabbed() const = 0;
    // Asks again for what is not held.
    virtual void RetryGrab() = 0;
    // The cover's note that another program holds the keyboard.
    virtual void ShowNotice(bool shown) = 0;

    virtual FrameSize ShowMonitorSize() const = 0;
    // The frame shown on the show monitor, from now on and whenever the screen needs it
    // again; null shows black. The frame must live until the next call.
    virtual void SetFrame(const SharedFrame* frame) = 0;
    // Copies that rectangle of the current frame to the screen. True when the copy is done
    // already; otherwise OnFrameCopied follows from a later Dispatch().
    virtual bool Present(Rect damaged) = 0;

    // The lock ends: lets go of the grab and takes the covers away.
    virtual void Release() = 0;
};

} // namespace pelorix::lock
