#pragma once
// The short names of the keyboard's layouts ("us", "de"), so that the child's prompt can say
// which layout a Caps Lock notice is about. The display servers name them in different places:
// an X server in its XKB rules names (the root window's _XKB_RULES_NAMES), a Wayland
// compositor in the symbols line of the keymap it hands out.
#include "lock/channel.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelorix::lock {

// The layouts of a rules names' layout field: "us,de" gives us and de.
std::vector<std::string> LayoutsFromRules(std::string_view layoutField);

// The layouts of a keymap's text, from its symbols line (xkb_symbols "pc+us+de:2+inet(evdev)"
// gives us and de): the first part after the base, then each part with a group number, in
// group order. Empty when the text has no such line.
std::vector<std::string> LayoutsFromKeymapText(std::string_view keymap);

// Names the key's layout: that of `group` where there is more than one layout; nothing
// otherwise, or for a name too long for the field. Groups count from 0.
void SetKeyLayout(Key& key, const std::vector<std::string>& layouts, std::uint32_t group);

} // namespace pelorix::lock
