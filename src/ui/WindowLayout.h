// Which parts of a window are shown for its size, its page and the density preference: the left column
// (docked sidebar, navigation rail or none), the drawer, and the paddings that follow from them.
#pragma once

#include <algorithm>
#include <string_view>

namespace ostrel {

struct WindowLayout {
    static constexpr double narrowBelow = 1040;
    static constexpr double shortBelow = 770;
    static constexpr double railWidth = 62;
    static constexpr double drawerWidth = 210;

    // What the layout is decided from.
    struct Facts {
        double width = 0;           // the whole window content
        double height = 0;          //
        bool operations = false;    // the page is one of the site's operations pages
        std::string_view density;   // the density preference; empty is the site's own layout
        bool sidebar = true;        // the session's docked-sidebar switch
        bool narrowSidebar = false; // the session's drawer switch
    };

    enum class Column { none, sidebar, rail };

    bool narrow = false;
    bool small = false; // shorter than 770: the sidebar and the rail tighten their spacing
    bool rail = false;
    bool docked = false;
    // The sidebar toggle opens and closes the drawer instead of the docked column.
    bool overlay = false;
    bool drawer = false;

    static WindowLayout of(const Facts& facts);
    // The one width rule: below 1040 the window is narrow (drawer instead of docked sidebar, the skill
    // button as its symbol alone).
    static constexpr bool narrowAt(double width) { return width < narrowBelow; }

    Column column() const;
    // The title strip's sidebar button shows, and the start window buttons sit in the strip.
    bool collapsed() const { return !docked; }
    // Leading padding of the page area: only a window without a left column keeps a margin there.
    double pageLeadingPadding() const { return column() == Column::none ? 8 : 0; }
    // Leading padding of the title strip's row.
    double stripLeadingPadding() const { return rail ? 24 : 5; }
    // Whether going from `before` to this layout closes an open drawer: entering or leaving rail mode or
    // overlay mode does.
    bool closesDrawer(const WindowLayout& before) const {
        return rail != before.rail || overlay != before.overlay;
    }

    friend bool operator==(const WindowLayout&, const WindowLayout&) = default;

    // Where the open panel's card sits in a window `height` high under a title strip `strip` high: below
    // the strip and clear of the lower edge, which its body scrolls within. The skills card keeps a top
    // that follows the window's height alone (the top that centres it showing a page of results), so it
    // does not move under the pointer as results, a guide or an install arrive; the others are centred.
    struct CardPlace {
        double top = 0;
        double bottom = 0;
        bool anchored = false; // at `top`, rather than centred between `top` and `bottom`
        friend bool operator==(const CardPlace&, const CardPlace&) = default;
    };
    static constexpr double cardGap = 8;            // below the title strip
    static constexpr double cardBottom = 16;        // above the window's lower edge
    static constexpr double skillsCardHeight = 600; // the skills card with a page of results
    static CardPlace cardPlace(bool skills, double height, double strip);
};

} // namespace ostrel
