/*
 * Parses a theme preference into libadwaita's colour scheme and sets it on the default style
 * manager, which serves the whole process.
 */
#include "app/Appearance.h"

#include "site/Theme.h"

namespace ostrel {

AdwColorScheme Appearance::colorScheme(std::string_view theme) {
    switch (themeOf(theme)) {
    case Theme::system:
        return ADW_COLOR_SCHEME_DEFAULT;
    case Theme::dark:
        return ADW_COLOR_SCHEME_FORCE_DARK;
    case Theme::light:
        break;
    }
    // Light is returned after the switch so that no path lacks a value.
    return ADW_COLOR_SCHEME_FORCE_LIGHT;
}

void Appearance::apply(std::string_view theme) {
    if (!adw_is_initialized()) {
        return;
    }
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), colorScheme(theme));
}

} // namespace ostrel
