#pragma once
// Draws every visible top-level window of the program into the shared frame at its place on
// the (off-screen) screen, as a display server would show them: the saver window, the
// password prompt, any message box. Windows are watched through the application's events:
// what a paint, a show, a hide, a move or a resize changes is redrawn, nothing else. Each
// drawn frame is announced with its damaged rectangle, and the frame is not touched again
// until the guard says it has copied it.
#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <functional>
#include <vector>

class QPainter;

namespace pelorix::lockclient {

class SharedFrame;

class FrameComposer : public QObject {
    Q_OBJECT
  public:
    // `announce` tells the guard which rectangle of the frame is new.
    explicit FrameComposer(std::function<void(const QRect&)> announce, QObject* parent = nullptr);
    ~FrameComposer() override;

    // A new frame (at start, or after the monitor changed): all of it is drawn again, and it
    // may be drawn at once.
    void setFrame(SharedFrame* frame);
    // The guard has copied the last announced frame.
    void frameDone();

    // The windows on the frame, bottom first: in the order they were shown, with the dialogs
    // that stay on top (the prompt, message boxes) and modal ones above the others.
    std::vector<QWidget*> stack() const;

    // The pointer, at a place of the frame as the guard reports it. No display server draws
    // it here: the composer draws an arrow on top wherever the window under it shows a
    // pointer (not the show's blank one), as the server shows the cursor of the window under
    // the pointer. Drawn at the dialogs' zoom.
    void pointerMoved(QPoint at);
    // Where the arrow is on the frame now; empty while none is drawn.
    QRect pointerDrawn() const { return pointerDrawn_; }
    // The arrow's area with its tip at `at`.
    static QRect PointerArea(QPoint at);

    // Tracing for the end-to-end tests: a line on standard error whenever a window is shown
    // or hidden (its title only).
    void setTraceWindows(bool on) { traceWindows_ = on; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    static bool OnFrame(const QWidget* window);
    void damage(const QRegion& region);
    void windowChanged(QWidget* window, QEvent::Type change);
    void windowDestroyed(QObject* gone);
    void compose();
    bool pointerShows() const;
    void drawPointer(QPainter& painter) const;

    std::function<void(const QRect&)> announce_;
    SharedFrame* frame_ = nullptr;
    QRegion damage_;
    bool waitingForCopy_ = false;
    bool composeQueued_ = false;
    bool traceWindows_ = false;
    QPoint pointer_{-1, -1};
    QRect pointerDrawn_;
    struct Shown {
        QPointer<QWidget> window;
        const QObject* key; // to find it again while it is being destroyed
        QRect geometry;     // where it was last drawn
    };
    std::vector<Shown> shown_; // in the order they were shown
};

} // namespace pelorix::lockclient
