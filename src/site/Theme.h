// The appearance a person chose for the application and the site's pages: follow the desktop, or always
// light or dark. The preference stores, and the page's theme switch speaks, the same three words.
#pragma once

#include <optional>
#include <string_view>

namespace ostrel {

enum class Theme { system, light, dark };

// The word of `theme`; a literal, so its data() is terminated.
std::string_view spelling(Theme theme);
// The theme that `word` names; none for any other word.
std::optional<Theme> themeNamed(std::string_view word);
// The theme that a stored word stands for: any word that names none behaves as light.
inline Theme themeOf(std::string_view stored) {
    return themeNamed(stored).value_or(Theme::light);
}

} // namespace ostrel
