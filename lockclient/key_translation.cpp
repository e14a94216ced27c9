/*
 * Translates key and button codes by arithmetic where the numbers run in step with Qt's, and by a
 * table search or a switch where they do not. A keysym is tried as a character, a keypad digit, a
 * function key and a named key, in that order, and last through the text it produced. No state is
 * kept, and unknown input comes back as Key_unknown, NoButton or no modifier instead of an error.
 */
#include "lockclient/key_translation.h"

#include "lock/channel.h"

#include <QChar>
#include <QList>
#include <algorithm>
#include <iterator>

namespace pelorix::lockclient {

namespace {

// The keypad flag tells apart entries that share a Qt key: 0xff50 and 0xff95 are both Key_Home,
// and the second carries the flag.
struct NamedKey {
    std::uint32_t keysym;
    Qt::Key key;
    bool keypad;
};

// X keysyms (X11/keysymdef.h) of the keys with a name rather than a character.
constexpr NamedKey NamedKeys[] = {
    {0xff08, Qt::Key_Backspace, false},
    {0xff09, Qt::Key_Tab, false},
    {0xfe20, Qt::Key_Backtab, false}, // ISO_Left_Tab: Shift+Tab
    {0xff0d, Qt::Key_Return, false},
    {0xff13, Qt::Key_Pause, false},
    {0xff14, Qt::Key_ScrollLock, false},
    {0xff1b, Qt::Key_Escape, false},
    {0xffff, Qt::Key_Delete, false},
    {0xff50, Qt::Key_Home, false},
    {0xff51, Qt::Key_Left, false},
    {0xff52, Qt::Key_Up, false},
    {0xff53, Qt::Key_Right, false},
    {0xff54, Qt::Key_Down, false},
    {0xff55, Qt::Key_PageUp, false},
    {0xff56, Qt::Key_PageDown, false},
    {0xff57, Qt::Key_End, false},
    {0xff61, Qt::Key_Print, false},
    {0xff63, Qt::Key_Insert, false},
    {0xff67, Qt::Key_Menu, false},
    {0xff7f, Qt::Key_NumLock, false},
    {0xffe5, Qt::Key_CapsLock, false},
    {0xffe1, Qt::Key_Shift, false},
    {0xffe2, Qt::Key_Shift, false},
    {0xffe3, Qt::Key_Control, false},
    {0xffe4, Qt::Key_Control, false},
    {0xffe7, Qt::Key_Meta, false},
    {0xffe8, Qt::Key_Meta, false},
    {0xffe9, Qt::Key_Alt, false},
    {0xffea, Qt::Key_Alt, false},
    {0xffeb, Qt::Key_Super_L, false},
    {0xffec, Qt::Key_Super_R, false},
    {0xfe03, Qt::Key_AltGr, false}, // ISO_Level3_Shift
    // The keypad.
    {0xff80, Qt::Key_Space, true},
    {0xff89, Qt::Key_Tab, true},
    {0xff8d, Qt::Key_Enter, true},
    {0xff95, Qt::Key_Home, true},
    {0xff96, Qt::Key_Left, true},
    {0xff97, Qt::Key_Up, true},
    {0xff98, Qt::Key_Right, true},
    {0xff99, Qt::Key_Down, true},
    {0xff9a, Qt::Key_PageUp, true},
    {0xff9b, Qt::Key_PageDown, true},
    {0xff9c, Qt::Key_End, true},
    {0xff9d, Qt::Key_Clear, true}, // KP_Begin
    {0xff9e, Qt::Key_Insert, true},
    {0xff9f, Qt::Key_Delete, true},
    {0xffaa, Qt::Key_Asterisk, true},
    {0xffab, Qt::Key_Plus, true},
    {0xffac, Qt::Key_Comma, true},
    {0xffad, Qt::Key_Minus, true},
    {0xffae, Qt::Key_Period, true},
    {0xffaf, Qt::Key_Slash, true},
    {0xffbd, Qt::Key_Equal, true},
};

constexpr std::uint32_t KeypadDigit0 = 0xffb0;
constexpr std::uint32_t FunctionKey1 = 0xffbe;
// The last keysym taken is 0xffbe + 34 = 0xffe0, just below the left Shift at 0xffe1 in the table.
constexpr int FunctionKeys = 35;
constexpr std::uint32_t UnicodeKeysym = 0x01000000;

// Qt's key for a character: its upper-case form where that is one character of its own.
Qt::Key KeyForCharacter(char32_t c) {
    // The letter a (0x61) becomes A (0x41), which is also the value of Key_A; characters without a
    // capital come back unchanged.
    const char32_t upper = QChar::toUpper(c);
    // Qt keeps Latin-1 keys in Latin-1 (ÿ stays ÿ, whose capital lies outside).
    const char32_t key = (c <= 0xff && upper > 0xff) ? c : upper;
    return static_cast<Qt::Key>(key);
}

} // namespace

QtKey QtKeyForKeysym(std::uint32_t keysym, const QString& text) {
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
        return {KeyForCharacter(keysym), false};
    // Greek small alpha arrives as 0x010003b1, loses the offset to give 0x3b1 and is raised to
    // 0x391.
    if (keysym >= UnicodeKeysym + 0x100 && keysym <= UnicodeKeysym + 0x10ffff)
        return {KeyForCharacter(keysym - UnicodeKeysym), false};
    // 0xffb7 is 7 past the keypad's zero and gives Key_7 with the keypad flag.
    if (keysym >= KeypadDigit0 && keysym <= KeypadDigit0 + 9)
        return {static_cast<Qt::Key>(Qt::Key_0 + int(keysym - KeypadDigit0)), true};
    if (keysym >= FunctionKey1 && keysym < FunctionKey1 + FunctionKeys)
        return {static_cast<Qt::Key>(Qt::Key_F1 + int(keysym - FunctionKey1)), false};
    const auto named = std::find_if(std::begin(NamedKeys), std::end(NamedKeys),
                                    [keysym](const NamedKey& k) { return k.keysym == keysym; });
    if (named != std::end(NamedKeys))
        return {named->key, named->keypad};
    // Catches keysyms of the older national sets, such as Cyrillic, by their text. It comes after
    // the table so that the keypad's asterisk keeps its flag although its text is printable;
    // control characters are refused by isPrint().
    if (!text.isEmpty() && text.front().isPrint())
        return {KeyForCharacter(text.toUcs4().front()), false};
    return {};
}

// The keypad flag comes from the translated key and not from the bits, so InputRelay::key() passes
// it for the key event but leaves it out of the modifiers it stores for pointer events.
Qt::KeyboardModifiers QtModifiers(std::uint32_t bits, bool keypad) {
    Qt::KeyboardModifiers modifiers;
    if (bits & lock::ModShift)
        modifiers |= Qt::ShiftModifier;
    if (bits & lock::ModControl)
        modifiers |= Qt::ControlModifier;
    if (bits & lock::ModAlt)
        modifiers |= Qt::AltModifier;
    if (bits & lock::ModSuper)
        modifiers |= Qt::MetaModifier;
    if (keypad)
        modifiers |= Qt::KeypadModifier;
    return modifiers;
}

// InputRelay::button() drops a NoButton result, so wheel buttons 4 and 5 reach no window.
Qt::MouseButton QtButton(std::uint8_t xButton) {
    switch (xButton) {
    case 1:
        return Qt::LeftButton;
    case 2:
        return Qt::MiddleButton;
    case 3:
        return Qt::RightButton;
    default:
        return Qt::NoButton;
    }
}

} // namespace pelorix::lockclient
