#pragma once
// The guard's key and pointer messages as real input: each goes through Qt's window-system
// interface, the way the xcb platform hands on the server's events, so focus, modality,
// shortcuts (a button's Alt mnemonic), default buttons and the widgets' own handlers see what
// they would see on the display. Keys and the pointer go to the modal window on top, as they
// go to the window that holds the grab on the display (else to the window with the focus).
#include "lock/channel.h"

#include <QElapsedTimer>
#include <QPoint>
#include <deque>
#include <functional>

class QWindow;

namespace pelorix::lockclient {

class InputRelay {
  public:
    // `fallback` names a window for input when none has the focus (the top of the frame).
    explicit InputRelay(std::function<QWindow*()> fallback);

    void key(const lock::Key& key);
    void motion(const lock::Motion& motion);
    void button(const lock::Button& button);

    // Keys that came while no window could take them (the program was still starting) are
    // handed on once one can; `deliverPending` does it. At most MaxPending are kept.
    void deliverPending();
    static constexpr std::size_t MaxPending = 64;

  private:
    QWindow* keyTarget() const;
    QWindow* pointerTarget() const;
    void pointer(QPoint global, Qt::MouseButton button, bool pressed, bool isMove);
    int timestamp() const;

    std::function<QWindow*()> fallback_;
    std::deque<lock::Key> pending_;
    Qt::MouseButtons buttons_;
    Qt::KeyboardModifiers modifiers_;
    QElapsedTimer clock_;
};

} // namespace pelorix::lockclient
