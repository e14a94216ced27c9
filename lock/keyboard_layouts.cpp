#include "lock/keyboard_layouts.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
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

std::vector<std::string> LayoutsFromDescriptions(const std::vector<std::string>& descriptions,
                                                 std::string_view layoutList) {
    // "! layout" lines are "  de              German"; "! variant" lines are
    // "  nodeadkeys      de: German (no dead keys)".
    std::map<std::string, std::string, std::less<>> byDescription;
    std::string_view section;
    for (std::string_view line : Split(layoutList, '\n')) {
        if (line.starts_with("! ")) {
            section = line.substr(2);
            continue;
        }
        if (section != "layout" && section != "variant")
            continue;
        const std::size_t nameStart = line.find_first_not_of(' ');
        if (nameStart == std::string_view::npos)
            continue;
        const std::size_t nameEnd = line.find(' ', nameStart);
        if (nameEnd == std::string_view::npos)
            continue;
        std::string_view name = line.substr(nameStart, nameEnd - nameStart);
        std::string_view description = line.substr(nameEnd);
        description.remove_prefix(std::min(description.find_first_not_of(' '), description.size()));
        if (section == "variant") {
            const std::size_t colon = description.find(": ");
            if (colon == std::string_view::npos)
                continue;
            name = description.substr(0, colon);
            description.remove_prefix(colon + 2);
        }
        byDescription.emplace(std::string(description), std::string(name));
    }
    std::vector<std::string> layouts;
    for (const std::string& description : descriptions) {
        const auto it = byDescription.find(description);
        layouts.push_back(it == byDescription.end() ? std::string() : it->second);
    }
    return layouts;
}

std::string_view SystemLayoutList() {
    static const std::string list = [] {
        std::ifstream file("/usr/share/X11/xkb/rules/evdev.lst");
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }();
    return list;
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
