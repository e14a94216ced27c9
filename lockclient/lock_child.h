#pragma once
// The program as the lock's child (`pelorix --lock-child=FD`): the guard holds the grab and
// the covers and shows what this process draws. Here the program runs on Qt's off-screen
// platform, without any display: its windows are drawn into the frame shared with the guard
// (FrameComposer), the guard's key and pointer messages become its input (InputRelay), Pings
// are answered, and the prompt's typed text goes to the guard, which decides (GuardJudge).
#include "lock/channel.h"
#include "lock/unique_fd.h"
#include "lockclient/frame_composer.h"
#include "lockclient/guard_judge.h"
#include "lockclient/input_relay.h"
#include "lockclient/shared_frame.h"

#include <QObject>
#include <QSocketNotifier>
#include <optional>
#include <vector>

namespace pelorix::lockclient {

// What the child learns from the guard before its QApplication exists.
struct ChildStart {
    int channel = -1;
    lock::Configure configure{};
    lock::UniqueFd frame;
    std::vector<lock::Key> keys; // typed while the child was starting
    lock::PasswordMode mode{};   // which password the guard asks for
};

// Before the QApplication: checks that `channel` is the guard's socket, says Hello, waits for
// the first Configure (answering Pings meanwhile), and points Qt at its off-screen platform
// with one screen of the frame's size and no display. Empty, after one line on standard
// error, when there is no guard to work for.
std::optional<ChildStart> PrepareLockChild(int channel);

class LockChild : public QObject {
    Q_OBJECT
  public:
    // Needs the QApplication made after PrepareLockChild.
    explicit LockChild(ChildStart start);
    ~LockChild() override;

    // The running child, if this process is one.
    static LockChild* current();

    // For tests: the frame as drawn last, and the window stack.
    const FrameComposer& composer() const { return composer_; }
    SharedFrame& frame() { return frame_; }

  private:
    void readChannel();
    void configure(const lock::Configure& configure, lock::UniqueFd fd);
    void followNewSize(const QSize& before);
    void guardGone();

    int channel_;
    QSocketNotifier notifier_;
    SharedFrame frame_;
    FrameComposer composer_;
    InputRelay relay_;
    GuardJudge judge_;
    bool gone_ = false;
};

} // namespace pelorix::lockclient
