// The side panels of a window; no panel is an absent value.
#pragma once

#include <optional>
#include <string_view>

namespace ostrel {

enum class Panel { palette, settings, downloads, publish, skills };

constexpr std::string_view rawValue(Panel panel) {
    switch (panel) {
    case Panel::palette:
        return "palette";
    case Panel::settings:
        return "settings";
    case Panel::downloads:
        return "downloads";
    case Panel::publish:
        return "publish";
    case Panel::skills:
        return "skills";
    }
    return {};
}

// The panel whose raw value is `name`, if any.
constexpr std::optional<Panel> panelNamed(std::string_view name) {
    for (Panel panel : {Panel::palette, Panel::settings, Panel::downloads, Panel::publish, Panel::skills}) {
        if (rawValue(panel) == name) {
            return panel;
        }
    }
    return std::nullopt;
}

} // namespace ostrel
