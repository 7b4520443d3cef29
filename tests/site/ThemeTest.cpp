// The theme's one spelling table: every theme reads back from its word, and no other word is a theme.
#include <gtest/gtest.h>

#include "site/Theme.h"

namespace ostrel::testing {
namespace {

TEST(Theme, EachWordNamesItsThemeAndAnyOtherBehavesAsLight) {
    for (Theme theme : {Theme::system, Theme::light, Theme::dark}) {
        EXPECT_EQ(themeNamed(spelling(theme)), theme) << spelling(theme);
    }
    EXPECT_EQ(spelling(Theme::system), "system");
    EXPECT_EQ(spelling(Theme::dark), "dark");
    for (const char* other : {"", "sepia", "Dark", " dark", "theme"}) {
        EXPECT_EQ(themeNamed(other), std::nullopt) << other;
        EXPECT_EQ(themeOf(other), Theme::light) << other;
    }
}

} // namespace
} // namespace ostrel::testing
