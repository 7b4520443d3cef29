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

} // namespace ostrel
