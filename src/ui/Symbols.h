// The one map from the design's symbol names (SF Symbols names, as the destination table and the views
// name them) to symbolic icons of the installed Adwaita theme.
#pragma once

#include <array>
#include <string_view>

namespace ostrel {

struct Symbols {
    struct Entry {
        std::string_view symbol;
        std::string_view icon;
    };

    // The Adwaita theme of Debian 12 has no filled variants of these icons, so a selected row shows the
    // same icon as an unselected one.
    static const std::array<Entry, 48> table;

    // The icon of `symbol`; a name missing from the table gives the theme's missing-image icon, which a
    // test keeps from happening for every name in use.
    static std::string_view icon(std::string_view symbol);
    static bool known(std::string_view symbol);
};

} // namespace ostrel
