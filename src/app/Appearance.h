// The application-wide colour scheme that a theme preference stands for.
#pragma once

#include <string_view>

#include <adwaita.h>

namespace ostrel {

struct Appearance {
    // "system" follows the desktop, "dark" forces dark, and every other value (stored values are not
    // validated) forces light.
    static AdwColorScheme colorScheme(std::string_view theme);
    // Sets the scheme of `theme` on libadwaita's default style manager. Does nothing before libadwaita is
    // initialised: launch applies the theme again once it is.
    static void apply(std::string_view theme);
};

} // namespace ostrel
