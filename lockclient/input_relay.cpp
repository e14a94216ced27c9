#include "lockclient/input_relay.h"

#include "lockclient/key_translation.h"
#include "show/caps_lock_notice.h"

#include <QGuiApplication>
#include <QWindow>
#include <cstring>

// Qt's own entry points into its window-system interface, which its test library uses to
// deliver input exactly as a platform plug-in does (declared in QtTest's public headers,
// defined in QtGui; nothing of the test library itself is used).
#include <QtTest/qtestkeyboard.h>
#include <QtTest/qtestmouse.h>

namespace pelorix::lockclient {

InputRelay::InputRelay(std::function<QWindow*()> fallback) : fallback_(std::move(fallback)) {
    clock_.start();
}

int InputRelay::timestamp() const {
    return static_cast<int>(clock_.elapsed() & 0x7fffffff);
}

QWindow* InputRelay::keyTarget() const {
    // The topmost modal window takes the keys even in the moment before its activation has
    // been handled (a key typed as the prompt opens belongs to the prompt).
    if (QWindow* modal = QGuiApplication::modalWindow(); modal && modal->isVisible())
        return modal;
    if (QWindow* focus = QGuiApplication::focusWindow(); focus && focus->isVisible())
        return focus;
    return fallback_ ? fallback_() : nullptr;
}

QWindow* InputRelay::pointerTarget() const {
    // The topmost modal window holds the grab on a display: every pointer event is its own.
    return keyTarget();
}

void InputRelay::key(const lock::Key& key) {
    QWindow* target = keyTarget();
    if (!target) {
        if (pending_.size() >= MaxPending)
            pending_.pop_front();
        pending_.push_back(key);
        return;
    }
    const QString text =
        QString::fromUtf8(key.text, static_cast<qsizetype>(::strnlen(key.text, sizeof key.text)));
    const QtKey qt = QtKeyForKeysym(key.keysym, text);
    // The prompt's Caps Lock notice follows the keyboard the guard holds.
    CapsLockNotice::instance().reportKey(
        qt.key == Qt::Key_CapsLock, key.pressed != 0, (key.modifiers & lock::ModCapsLock) != 0,
        QString::fromUtf8(key.layout,
                          static_cast<qsizetype>(::strnlen(key.layout, sizeof key.layout))));
    modifiers_ = QtModifiers(key.modifiers);
    qt_handleKeyEvent(target, key.pressed ? QEvent::KeyPress : QEvent::KeyRelease, qt.key,
                      QtModifiers(key.modifiers, qt.keypad), text);
}

void InputRelay::deliverPending() {
    while (!pending_.empty() && keyTarget()) {
        const lock::Key next = pending_.front();
        pending_.pop_front();
        key(next);
    }
}

void InputRelay::motion(const lock::Motion& motion) {
    pointer(QPoint(motion.x, motion.y), Qt::NoButton, false, true);
}

void InputRelay::button(const lock::Button& button) {
    const Qt::MouseButton which = QtButton(button.button);
    if (which == Qt::NoButton)
        return; // the wheel: nothing in the show or its dialogs scrolls
    pointer(QPoint(button.x, button.y), which, button.pressed != 0, false);
}

void InputRelay::pointer(QPoint global, Qt::MouseButton button, bool pressed, bool isMove) {
    QWindow* target = pointerTarget();
    if (!target)
        return;
    QEvent::Type type = QEvent::MouseMove;
    if (!isMove) {
        type = pressed ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease;
        buttons_.setFlag(button, pressed);
    }
    const QPointF local = target->mapFromGlobal(QPointF(global));
    qt_handleMouseEvent(target, local, QPointF(global), buttons_, isMove ? Qt::NoButton : button,
                        type, modifiers_, timestamp());
}

} // namespace pelorix::lockclient
