#pragma once
// Holding all keyboard and pointer input for one window at a time (the system-modal window).
// The owner on top of the stack holds the grab; a grab that cannot be had (another client
// holds one) is tried again at every tick, and one that was lost is taken back at the next.
// While it runs, the registered windows are kept above every other client's window.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <vector>

namespace pelorix {

class InputGrab : public QObject {
    Q_OBJECT
  public:
    static InputGrab& instance();

    // `window` takes the grab over from the current owner at once if it can; until it can,
    // the current owner keeps it, so there is no moment without a holder.
    void push(QWidget* window);
    // Hands the grab back to the owner below before `window` goes away.
    void remove(QWidget* window);
    QWidget* owner() const;
    // The owner holds both the keyboard and the pointer.
    bool held() const { return held_; }
    // Tries at once instead of at the next tick (a window has just come on the screen).
    void retry() { tick(); }

    // Windows kept above other clients' windows while the grab runs, in this stacking
    // order (the owner always ends up on top).
    void keepOnTop(QWidget* window);
    // The display's input focus is on another client's window (which a window manager or
    // another program can arrange even while the grab holds all keys).
    static bool FocusIsElsewhere();
    void releaseOnTop(QWidget* window);

    static constexpr int TickMs = 100;

    // Inside the lock the guard holds the display's grab and passes every event on: a window
    // of ours then counts as holding the grab as soon as it is shown, and nothing here asks
    // the display for anything.
    static void SetHeldByGuard(bool on);
    static bool HeldByGuard();

  signals:
    void grabChanged(bool held);

  private:
    InputGrab();
    void tick();
    bool grabFor(QWidget* window);
    void restack();
    void setHeld(bool held);

    std::vector<QPointer<QWidget>> owners_;
    std::vector<QPointer<QWidget>> onTop_;
    QPointer<QWidget> grabbedBy_;
    QTimer timer_;
    bool held_ = false;
    bool fastRetry_ = false;
};

// The grab-based stand-in for the system-modal window call: `window` takes all input until
// ReleaseSysModalWindow. Returns the window that held it before (may be null).
QWidget* SetSysModalWindow(QWidget* window);
void ReleaseSysModalWindow(QWidget* window);

} // namespace pelorix
