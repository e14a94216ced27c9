#pragma once
// The keyboard's keymap and its state, as both display backends keep them.
#include <xkbcommon/xkbcommon.h>

namespace pelorix::lock {

// Takes a newly compiled keymap and the state made from it in place of the old pair. Where no
// state could be made, the new keymap (if any) is let go and the old pair stays: a keyboard
// whose new keymap fails to load keeps typing with the one it had.
inline void ReplaceKeymap(xkb_keymap*& keymap, xkb_state*& state, xkb_keymap* newKeymap,
                          xkb_state* newState) {
    if (!newState) {
        if (newKeymap)
            xkb_keymap_unref(newKeymap);
        return;
    }
    if (state)
        xkb_state_unref(state);
    if (keymap)
        xkb_keymap_unref(keymap);
    keymap = newKeymap;
    state = newState;
}

} // namespace pelorix::lock
