#include "lock/keyboard_layouts.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>

namespace pelorix::lock {

namespace {

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

// "de(nodeadkeys)" names the layout de.
std::string_view WithoutVariant(std::string_view part) {
    return part.substr(0, part.find('('));
}

} // namespace

std::vector<std::string> LayoutsFromRules(std::string_view layoutField) {
    std::vector<std::string> layouts;
    if (layoutField.empty())
        return layouts;
    for (std::string_view part : Split(layoutField, ','))
        layouts.emplace_back(WithoutVariant(part));
    return layouts;
}

std::vector<std::string> LayoutsFromKeymapText(std::string_view keymap) {
    constexpr std::string_view Section = "xkb_symbols";
    const std::size_t section = keymap.find(Section);
    if (section == std::string_view::npos)
        return {};
    const std::size_t open = keymap.find('"', section + Section.size());
    const std::size_t line = keymap.find('\n', section);
    if (open == std::string_view::npos || (line != std::string_view::npos && open > line))
        return {};
    const std::size_t close = keymap.find('"', open + 1);
    if (close == std::string_view::npos)
        return {};
    const std::vector<std::string_view> parts =
        Split(keymap.substr(open + 1, close - open - 1), '+');
    // The base ("pc") comes first, then the first layout without a group number.
    std::map<int, std::string> byGroup;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        std::string_view part = parts[i];
        int group = i == 1 ? 1 : 0;
        if (const std::size_t colon = part.rfind(':'); colon != std::string_view::npos) {
            const std::string_view number = part.substr(colon + 1);
            int n = 0;
            const auto [end, error] =
                std::from_chars(number.data(), number.data() + number.size(), n);
            if (error != std::errc() || end != number.data() + number.size())
                continue;
            group = n;
            part = part.substr(0, colon);
        }
        if (group >= 1 && !byGroup.contains(group))
            byGroup.emplace(group, std::string(WithoutVariant(part)));
    }
    std::vector<std::string> layouts;
    for (auto& [group, name] : byGroup)
        layouts.push_back(std::move(name));
    return layouts;
}

void SetKeyLayout(Key& key, const std::vector<std::string>& layouts, std::uint32_t group) {
    std::memset(key.layout, 0, sizeof key.layout);
    if (layouts.size() < 2 || group >= layouts.size())
        return;
    const std::string& name = layouts[group];
    if (name.size() < sizeof key.layout)
        std::memcpy(key.layout, name.data(), name.size());
}

} // namespace pelorix::lock
