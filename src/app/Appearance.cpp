#include "app/Appearance.h"

namespace ostrel {

AdwColorScheme Appearance::colorScheme(std::string_view theme) {
    if (theme == "system") {
        return ADW_COLOR_SCHEME_DEFAULT;
    }
    if (theme == "dark") {
        return ADW_COLOR_SCHEME_FORCE_DARK;
    }
    return ADW_COLOR_SCHEME_FORCE_LIGHT;
}

void Appearance::apply(std::string_view theme) {
    if (!adw_is_initialized()) {
        return;
    }
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), colorScheme(theme));
}

} // namespace ostrel
