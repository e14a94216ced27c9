#pragma once
// The guard's backend on an X server: covers on one connection, the grab on another.
#include "lock/backend.h"
#include "lock/x11_covers.h"
#include "lock/x11_input.h"

#include <memory>

namespace pelorix::lock {

class X11Backend final : public Backend {
  public:
    // Covers up first, then the first try at the grab. Null without a display.
    static std::unique_ptr<X11Backend> Open();
    // Whether the display can be opened, without covering or grabbing anything.
    static bool Reachable();

    std::vector<int> Fds() const override;
    bool Dispatch(BackendListener& listener) override;
    bool Grabbed() const override { return input_.Grabbed(); }
    void RetryGrab() override;
    void ShowNotice(bool shown) override;
    FrameSize ShowMonitorSize() const override;
    void SetFrame(const SharedFrame* frame) override;
    bool Present(Rect damaged) override { return covers_.Present(damaged); }
    void Release() override;

  private:
    X11Backend() = default;
    X11Covers covers_;
    X11Input input_;
    const SharedFrame* frame_ = nullptr;
    bool notice_ = false;
};

} // namespace pelorix::lock
