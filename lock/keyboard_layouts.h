#pragma once
// The short names of the keyboard's layouts ("us", "de"), so that the child's prompt can say
// which layout a Caps Lock notice is about. The display servers name them in different places:
// an X server in its XKB rules names (the root window's _XKB_RULES_NAMES); a Wayland
// compositor's keymap only describes its groups ("German"), which xkeyboard-config's list of
// layouts turns into their names.
#include "lock/channel.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelorix::lock {

// The layouts of a rules names' layout field: "us,de" gives us and de.
std::vector<std::string> LayoutsFromRules(std::string_view layoutField);

// The short names of layouts known by their descriptions ("German", "German (no dead keys)"),
// as a keymap names its groups, looked up in an xkeyboard-config list (rules/evdev.lst): its
// layouts, and its variants with their layouts. A description the list does not know gives an
// empty name.
std::vector<std::string> LayoutsFromDescriptions(const std::vector<std::string>& descriptions,
                                                 std::string_view layoutList);
// The list xkeyboard-config installs, read once; empty where there is none.
std::string_view SystemLayoutList();

// Names the key's layout: that of `group` where there is more than one layout; nothing
// otherwise, or for a name too long for the field. Groups count from 0.
void SetKeyLayout(Key& key, const std::vector<std::string>& layouts, std::uint32_t group);

} // namespace pelorix::lock
