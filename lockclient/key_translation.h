#pragma once
// What the guard's input messages mean to Qt: X keysyms as Qt keys, the channel's modifier
// bits as Qt modifiers, X button numbers as Qt buttons. Pure, so the table is testable.
#include <QString>
#include <Qt>
#include <cstdint>

namespace pelorix::lockclient {

struct QtKey {
    Qt::Key key = Qt::Key_unknown;
    bool keypad = false; // a key of the numeric keypad (Qt adds KeypadModifier)
};

// The Qt key the xcb platform reports for an X keysym: letters in upper case, Latin-1 and
// Unicode keysyms as their upper-case character, the named keys (Return, arrows, modifiers,
// function keys, the keypad) as Qt's own. Key_unknown for anything else; `text`, the key's
// UTF-8 text, then gives the key, as it does for xcb.
QtKey QtKeyForKeysym(std::uint32_t keysym, const QString& text = {});

// The channel's Mod* bits as Qt modifiers.
Qt::KeyboardModifiers QtModifiers(std::uint32_t bits, bool keypad = false);

// X button numbers: 1 left, 2 middle, 3 right; NoButton for the wheel (4, 5) and others.
Qt::MouseButton QtButton(std::uint8_t xButton);

} // namespace pelorix::lockclient
