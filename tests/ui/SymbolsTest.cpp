/*
 * Checks the symbol table from both sides: names used by the interface must be in it, and icons it
 * maps to must exist in the Adwaita theme. A further test holds the table to strict order by
 * symbol.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "site/Destination.h"
#include "ui/Symbols.h"

namespace ostrel {
namespace {

// The symbols the window chrome, the panels, the palette and the skill finder name.
constexpr std::string_view chromeSymbols[] = {
    "sidebar.left",
    "chevron.left",
    "chevron.right",
    "chevron.up",
    "chevron.down",
    "xmark",
    "arrow.clockwise",
    "lock.fill",
    "command",
    "shippingbox",
    "square.and.arrow.up",
    "arrow.down.circle",
    "ellipsis",
    "plus",
    "gearshape",
    "questionmark.circle",
    "magnifyingglass",
    "xmark.circle",
    "xmark.circle.fill",
    "checkmark.circle.fill",
    "exclamationmark.shield",
    "doc",
    "macwindow",
};

TEST(Symbols, EveryDestinationAndChromeSymbolHasAnIcon) {
    // Chrome names and destination symbols go into one list, so a newly added destination is
    // covered without editing this test.
    std::vector<std::string_view> used(std::begin(chromeSymbols), std::end(chromeSymbols));
    for (const auto& destination : Destination::all) {
        used.push_back(destination.symbol);
    }
    for (auto symbol : used) {
        EXPECT_TRUE(Symbols::known(symbol)) << symbol;
    }
    // An unknown name yields the placeholder icon rather than an empty result.
    EXPECT_EQ(Symbols::icon("no.such.symbol"), "image-missing-symbolic");
}

TEST(Symbols, TableIsSortedWithoutDuplicates) {
    EXPECT_TRUE(std::is_sorted(Symbols::table.begin(), Symbols::table.end(),
                               [](const auto& a, const auto& b) { return a.symbol < b.symbol; }));
    // Sorting puts equal symbols side by side, so comparing neighbours finds every duplicate. The
    // order check alone would accept them.
    EXPECT_EQ(std::adjacent_find(Symbols::table.begin(), Symbols::table.end(),
                                 [](const auto& a, const auto& b) { return a.symbol == b.symbol; }),
              Symbols::table.end());
}

TEST(Symbols, EveryMappedIconExistsInTheInstalledAdwaitaTheme) {
    // A separate theme object with a fixed name keeps the result independent of the desktop's
    // chosen icon theme.
    g_autoptr(GtkIconTheme) theme = gtk_icon_theme_new();
    gtk_icon_theme_set_theme_name(theme, "Adwaita");
    for (const auto& entry : Symbols::table) {
        EXPECT_TRUE(gtk_icon_theme_has_icon(theme, std::string(entry.icon).c_str()))
            << entry.symbol << " -> " << entry.icon;
    }
    // The lookup itself can fail: a name the theme lacks is reported missing.
    EXPECT_FALSE(gtk_icon_theme_has_icon(theme, "ostrel-no-such-icon-symbolic"));
}

} // namespace
} // namespace ostrel
