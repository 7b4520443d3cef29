#include "ui/Shortcuts.h"

namespace ostrel {

std::string shortcutText(std::string_view) {
    return {};
}

std::string withShortcut(std::string_view label, std::string_view action) {
    const std::string shortcut = shortcutText(action);
    return shortcut.empty() ? std::string(label) : std::string(label) + "  " + shortcut;
}

std::string templateResource(std::string_view view) {
    return "/org/ostrel/Ostrel/ui/" + std::string(view) + ".ui";
}

} // namespace ostrel
