/*
 * Checks the window's layout rules and the sidebar's width arithmetic as plain computations, with
 * no display or widgets. A layout is built from the window's size, the kind of page, its density
 * and two sidebar switches, and the tests read the derived column, overlay mode, drawer and
 * paddings from it. The width tests pass a stored value and a window width through clamping,
 * dragging and stepping: the caller keeps the stored value and feeds each result back in, while
 * the SidebarWidth object remembers where the drag in progress began.
 */
#include <vector>

#include <gtest/gtest.h>

#include "ui/SidebarWidth.h"
#include "ui/WindowLayout.h"

namespace ostrel {
namespace {

using Column = WindowLayout::Column;

// `sidebar` asks for the docked column and `narrowSidebar` for the drawer. They are independent,
// so a case can set one and leave the other at its default.
WindowLayout layout(double width, double height, bool operations = false, std::string_view density = "",
                    bool sidebar = true, bool narrowSidebar = false) {
    return WindowLayout::of({width, height, operations, density, sidebar, narrowSidebar});
}

TEST(WindowLayout, NarrowAndShortStartJustBelowTheirThresholds) {
    // The limits themselves, 1040 and 770, still count as wide and tall; half a unit less flips
    // the flag.
    EXPECT_FALSE(layout(1040, 770).narrow);
    EXPECT_FALSE(layout(1040, 770).small);
    EXPECT_TRUE(layout(1039.5, 770).narrow);
    EXPECT_TRUE(layout(1040, 769.5).small);
}

TEST(WindowLayout, LeftColumnFollowsPageDensityWidthAndSidebarSwitch) {
    struct Case {
        double width;
        bool operations;
        std::string_view density;
        bool sidebar;
        Column column;
        bool overlay;
    };
    // 1000 and 800 lie below the limit of 1040. Rail mode outranks the sidebar switch and sets
    // overlay even at 1200, so the docked column needs a wide window, the switch on and no rail.
    const Case cases[] = {
        // Rail mode at every width, as long as the page keeps a density of its own.
        {1200, true, "normal", true, Column::rail, true},
        {1200, true, "compact", false, Column::rail, true},
        {800, true, "normal", true, Column::rail, true},
        // The site's own layout: the ordinary sidebar rules hold on operations pages too.
        {1200, true, "", true, Column::sidebar, false},
        {1000, true, "", true, Column::none, true},
        {1200, false, "normal", true, Column::sidebar, false},
        {1200, false, "normal", false, Column::none, false},
        {1040, false, "normal", true, Column::sidebar, false},
        {1000, false, "normal", true, Column::none, true},
        {1000, false, "normal", false, Column::none, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " operations=" << c.operations << " density='"
                                        << c.density << "' sidebar=" << c.sidebar);
        const auto shown = layout(c.width, 900, c.operations, c.density, c.sidebar);
        EXPECT_EQ(shown.column(), c.column);
        EXPECT_EQ(shown.overlay, c.overlay);
        EXPECT_EQ(shown.docked, c.column == Column::sidebar);
        EXPECT_EQ(shown.collapsed(), c.column != Column::sidebar);
        EXPECT_EQ(shown.pageLeadingPadding(), c.column == Column::none ? 8 : 0);
        EXPECT_EQ(shown.stripLeadingPadding(), c.column == Column::rail ? 24 : 5);
    }
}

TEST(WindowLayout, DrawerShowsOnlyInOverlayMode) {
    // The drawer's switch is on in all three calls. The first window is narrow and the second in
    // rail mode, which both mean overlay; the third docks its sidebar, so the request has no
    // effect.
    EXPECT_TRUE(layout(1000, 900, false, "", true, true).drawer);
    EXPECT_TRUE(layout(1400, 900, true, "normal", true, true).drawer);
    EXPECT_FALSE(layout(1400, 900, false, "normal", true, true).drawer);
}

TEST(WindowLayout, DrawerClosesWhenRailOrOverlayModeChanges) {
    const auto wide = layout(1200, 900, false, "normal");
    const auto narrow = layout(1000, 900, false, "normal");
    const auto narrowOperations = layout(1000, 900, true, "normal");
    const auto wideOperations = layout(1200, 900, true, "normal");
    // The receiver is the new layout and the argument the one it replaces.
    EXPECT_TRUE(narrow.closesDrawer(wide));
    EXPECT_TRUE(wide.closesDrawer(narrow));
    // A normal page becomes an operations page in a narrow window: overlay mode stays, rail mode starts.
    EXPECT_TRUE(narrowOperations.closesDrawer(narrow));
    EXPECT_TRUE(wideOperations.closesDrawer(wide));
    // Resizing within one mode, or getting shorter, leaves the drawer alone.
    EXPECT_FALSE(layout(900, 900, false, "normal").closesDrawer(narrow));
    // 700 crosses the height limit of 770, which changes neither overlay nor rail mode.
    EXPECT_FALSE(layout(1000, 700, false, "normal").closesDrawer(narrow));
    EXPECT_FALSE(layout(900, 900, true, "normal").closesDrawer(wideOperations));
}

// Every card stays below the title strip; the skills card's top follows the window's height alone.
TEST(WindowLayout, CardsSitBelowTheTitleStripAndTheSkillsCardAtATopOfTheWindowsHeight) {
    struct Case {
        bool skills;
        double height;
        WindowLayout::CardPlace place;
    };
    // The first two tops fit half the height less 300: 200 at 1000 and 130 at 860. At 709 that
    // would give 54.5, above the lowest allowed 60, so 60 holds.
    for (const Case& c : {
             Case{true, 1000, {.top = 200, .bottom = 16, .anchored = true}},
             Case{true, 860, {.top = 130, .bottom = 16, .anchored = true}},
             Case{true, 709, {.top = 60, .bottom = 16, .anchored = true}}, // the strip's 52 and the gap
             Case{false, 1000, {.top = 60, .bottom = 16, .anchored = false}},
             Case{false, 600, {.top = 60, .bottom = 16, .anchored = false}},
         }) {
        EXPECT_EQ(WindowLayout::cardPlace(c.skills, c.height, 52), c.place) << c.skills << " " << c.height;
    }
}

TEST(SidebarWidth, ShownWidthLeavesThePageItsRoom) {
    EXPECT_EQ(SidebarWidth::shown(270, 1060), 262);
    EXPECT_EQ(SidebarWidth::shown(210, 1060), 210);
    EXPECT_EQ(SidebarWidth::shown(270, 1400), 270);
    EXPECT_EQ(SidebarWidth::dragMaximum(1060), 262);
    EXPECT_EQ(SidebarWidth::dragMaximum(1400), 270);
}

TEST(SidebarWidth, DragStartsFromTheShownWidthAndStopsAtItsBounds) {
    struct Case {
        double stored;
        double windowWidth;
        std::vector<double> translations;
        std::vector<double> storedAfter;
    };
    // Translations count from the drag's start, not from the previous step: 210 with 10, 30 and
    // 100 gives 220, 240 and then 310, cut to 270. Downwards, 210 less 40 would be 170 and stops
    // at 192.
    const Case cases[] = {
        {210, 1400, {10, 30, 100}, {220, 240, 270}},
        {210, 1400, {-10, -40}, {200, 192}},
        // The stored 270 shows as 262 at 1060: the drag starts there, not from the stored value.
        {270, 1060, {-2, -20, 50}, {260, 242, 262}},
        {200, 1060, {100}, {262}},
    };
    for (const auto& c : cases) {
        SidebarWidth width;
        double stored = c.stored;
        for (std::size_t i = 0; i < c.translations.size(); ++i) {
            stored = width.dragChanged(stored, c.translations[i], c.windowWidth);
            EXPECT_EQ(stored, c.storedAfter[i]) << c.stored << " at " << c.windowWidth << ", step " << i;
        }
        EXPECT_TRUE(width.dragging());
        width.dragEnded();
        EXPECT_FALSE(width.dragging());
    }
}

TEST(SidebarWidth, NextDragAnchorsAgain) {
    SidebarWidth width;
    double stored = width.dragChanged(210, 30, 1400);
    width.dragEnded();
    // The new drag starts at 240 and gives 250; the old anchor of 210 would give 220.
    stored = width.dragChanged(stored, 10, 1400);
    EXPECT_EQ(stored, 250);
}

TEST(SidebarWidth, StepsByTwelveWithinTheBoundsOnly) {
    EXPECT_EQ(SidebarWidth::stepped(210, 1), 222);
    EXPECT_EQ(SidebarWidth::stepped(210, -1), 198);
    // 198 less 12 would be 186, so the step is cut short at 192.
    EXPECT_EQ(SidebarWidth::stepped(198, -1), 192);
    EXPECT_EQ(SidebarWidth::stepped(264, 1), 270);
    EXPECT_EQ(SidebarWidth::stepped(270, 1), 270);
    // The window's cap does not apply to the stored value here.
    EXPECT_EQ(SidebarWidth::stepped(258, 1), 270);
    EXPECT_EQ(SidebarWidth::standard, 210);
}

} // namespace
} // namespace ostrel
