/*
 * Checks which libadwaita colour scheme a theme name selects, and that applying a theme before the
 * toolkit is initialised leaves it uninitialised.
 */
#include <gtest/gtest.h>

#include "app/Appearance.h"

namespace ostrel {
namespace {

// Names match exactly: "Dark" and "dark " both force light, as the unknown "sepia" does.
TEST(Appearance, FollowsTheSystemOnlyForSystemAndIsDarkOnlyForDark) {
    struct Case {
        const char* theme;
        AdwColorScheme scheme;
    };
    const Case cases[] = {
        {"system", ADW_COLOR_SCHEME_DEFAULT},     {"dark", ADW_COLOR_SCHEME_FORCE_DARK},
        {"light", ADW_COLOR_SCHEME_FORCE_LIGHT},  {"", ADW_COLOR_SCHEME_FORCE_LIGHT},
        {"System", ADW_COLOR_SCHEME_FORCE_LIGHT}, {"Dark", ADW_COLOR_SCHEME_FORCE_LIGHT},
        {"dark ", ADW_COLOR_SCHEME_FORCE_LIGHT},  {"sepia", ADW_COLOR_SCHEME_FORCE_LIGHT},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Appearance::colorScheme(c.theme), c.scheme) << c.theme;
    }
}

TEST(Appearance, DoesNothingBeforeTheToolkitStarts) {
    ASSERT_FALSE(adw_is_initialized());
    Appearance::apply("dark");
    EXPECT_FALSE(adw_is_initialized());
}

} // namespace
} // namespace ostrel
