// Texts of the chrome that name a command's shortcut, and the resource path of the view templates.
#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// "label  <shortcut>" with the shortcut the command's action is bound to (just the label when unbound).
std::string withShortcut(std::string_view label, std::string_view action);
// The shortcut text alone.
std::string shortcutText(std::string_view action);
std::string templateResource(std::string_view view);

} // namespace ostrel
