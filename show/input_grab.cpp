#include "show/input_grab.h"

#include "runtime/traps.h"

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>

#ifdef PELORIX_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>
#endif

namespace pelorix {

namespace {

#ifdef PELORIX_HAVE_XCB
xcb_connection_t* X11Connection() {
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return app ? app->connection() : nullptr;
}

template <typename T> using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// The child of the root window that holds `window` (the window itself without a window
// manager, its frame with one).
xcb_window_t TopAncestor(xcb_connection_t* c, xcb_window_t window) {
    for (int depth = 0; depth < 8; ++depth) {
        XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &std::free);
        if (!tree)
            return XCB_WINDOW_NONE;
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
    return window;
}
#endif

bool Alive(const QPointer<QWidget>& w) {
    return !w.isNull();
}

bool heldByGuard = false;

} // namespace

InputGrab& InputGrab::instance() {
    static InputGrab* grab = new InputGrab; // lives as long as the process
    return *grab;
}

InputGrab::InputGrab() {
    timer_.setInterval(TickMs);
    connect(&timer_, &QTimer::timeout, this, [this] { Guarded([this] { tick(); }); });
}

void InputGrab::push(QWidget* window) {
    if (!window)
        return;
    owners_.emplace_back(window);
    if (!timer_.isActive())
        timer_.start();
    tick();
}

void InputGrab::remove(QWidget* window) {
    owners_.erase(std::remove_if(owners_.begin(), owners_.end(),
                                 [window](const QPointer<QWidget>& w) {
                                     return w.isNull() || w.data() == window;
                                 }),
                  owners_.end());
    if (!owners_.empty()) {
        tick();
        return;
    }
    // The last owner lets go.
    if (grabbedBy_ && !heldByGuard) {
        if (QWindow* handle = grabbedBy_->windowHandle()) {
            handle->setKeyboardGrabEnabled(false);
            handle->setMouseGrabEnabled(false);
        }
    }
    grabbedBy_.clear();
    timer_.stop();
    setHeld(false);
}

QWidget* InputGrab::owner() const {
    for (auto it = owners_.rbegin(); it != owners_.rend(); ++it)
        if (Alive(*it))
            return it->data();
    return nullptr;
}

void InputGrab::keepOnTop(QWidget* window) {
    if (window && std::find(onTop_.begin(), onTop_.end(), window) == onTop_.end())
        onTop_.emplace_back(window);
}

void InputGrab::releaseOnTop(QWidget* window) {
    onTop_.erase(std::remove_if(onTop_.begin(), onTop_.end(),
                                [window](const QPointer<QWidget>& w) {
                                    return w.isNull() || w.data() == window;
                                }),
                 onTop_.end());
}

void InputGrab::SetHeldByGuard(bool on) {
    heldByGuard = on;
}
bool InputGrab::HeldByGuard() {
    return heldByGuard;
}

bool InputGrab::grabFor(QWidget* window) {
    if (!window || !window->isVisible())
        return false;
    if (heldByGuard)
        return true;
    QWindow* handle = window->windowHandle();
    if (!handle)
        return false;
    // Both calls report whether the server gave the grab; neither is assumed.
    const bool keyboard = handle->setKeyboardGrabEnabled(true);
    const bool pointer = handle->setMouseGrabEnabled(true);
    return keyboard && pointer;
}

void InputGrab::tick() {
    QWidget* top = owner();
    // From the top owner down: the first that gets the grab holds it, so the one below keeps
    // it while the new owner is not yet on the screen.
    QWidget* holder = nullptr;
    for (auto it = owners_.rbegin(); it != owners_.rend(); ++it) {
        if (Alive(*it) && grabFor(it->data())) {
            holder = it->data();
            break;
        }
    }
    grabbedBy_ = holder;
    setHeld(holder != nullptr && holder == top);
    // A window of ours that has just been shown is not yet mapped: try again very soon, so
    // that its first keys are not lost. (Another client's grab waits for the next tick.)
    if (top && holder != top && !fastRetry_) {
        QWindow* handle = top->windowHandle();
        if (top->isVisible() && handle && !handle->isExposed()) {
            fastRetry_ = true;
            QTimer::singleShot(10, this, [this] {
                fastRetry_ = false;
                Guarded([this] { tick(); });
            });
        }
    }
    restack();
}

void InputGrab::setHeld(bool held) {
    if (held == held_)
        return;
    held_ = held;
    emit grabChanged(held);
}

void InputGrab::restack() {
#ifdef PELORIX_HAVE_XCB
    if (heldByGuard)
        return;
    xcb_connection_t* c = X11Connection();
    if (!c)
        return;
    // Ours in the wanted order, bottom to top: the kept windows, then the owners.
    std::vector<QWidget*> ours;
    for (const auto& w : onTop_)
        if (Alive(w) && w->isVisible())
            ours.push_back(w.data());
    for (const auto& w : owners_)
        if (Alive(w) && w->isVisible() &&
            std::find(ours.begin(), ours.end(), w.data()) == ours.end())
            ours.push_back(w.data());
    if (ours.empty())
        return;
    std::vector<xcb_window_t> tops;
    for (QWidget* w : ours)
        tops.push_back(static_cast<xcb_window_t>(w->winId()));

    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    bool wrong = false;
    for (; screens.rem && !wrong; xcb_screen_next(&screens)) {
        const xcb_window_t root = screens.data->root;
        XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr), &std::free);
        if (!tree)
            continue;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        // Without a window manager ours are children of the root; with one, their frames are.
        for (xcb_window_t& top : tops)
            if (std::find(children, children + count, top) == children + count)
                top = TopAncestor(c, top);
        // Positions of ours in the stacking order (bottom first).
        int lowest = count;
        int lastOurs = -1;
        size_t nextWanted = 0;
        for (int i = 0; i < count; ++i) {
            const auto found = std::find(tops.begin(), tops.end(), children[i]);
            if (found == tops.end())
                continue;
            lowest = std::min(lowest, i);
            const size_t index = static_cast<size_t>(found - tops.begin());
            if (index < nextWanted)
                wrong = true; // ours out of order (a kept window above the owner)
            nextWanted = index;
            lastOurs = i;
        }
        if (lastOurs < 0)
            continue;
        // Any other client's viewable window above the lowest of ours covers part of the show.
        for (int i = lowest + 1; i < count && !wrong; ++i) {
            if (std::find(tops.begin(), tops.end(), children[i]) != tops.end())
                continue;
            XcbReply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]),
                                                nullptr),
                &std::free);
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                wrong = true;
        }
    }
    if (!wrong)
        return;
    for (QWidget* w : ours)
        w->raise();
#endif
}

bool InputGrab::FocusIsElsewhere() {
#ifdef PELORIX_HAVE_XCB
    if (heldByGuard)
        return false;
    xcb_connection_t* c = X11Connection();
    if (!c)
        return false;
    XcbReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return false;
    const xcb_setup_t* setup = xcb_get_setup(c);
    for (auto it = xcb_setup_roots_iterator(setup); it.rem; xcb_screen_next(&it))
        if (it.data->root == focus->focus)
            return false;
    for (QWindow* window : QGuiApplication::allWindows())
        if (window->handle() && static_cast<xcb_window_t>(window->winId()) == focus->focus)
            return false;
    return true;
#else
    return false;
#endif
}

QWidget* SetSysModalWindow(QWidget* window) {
    InputGrab& grab = InputGrab::instance();
    QWidget* before = grab.owner();
    grab.push(window);
    return before;
}

void ReleaseSysModalWindow(QWidget* window) {
    InputGrab::instance().remove(window);
}

} // namespace pelorix
