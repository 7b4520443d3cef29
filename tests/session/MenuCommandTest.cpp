// The menu's commands by tag: what each does to the active session and when each is enabled.
#include <gtest/gtest.h>

#include "Doubles.h"
#include "session/MenuCommand.h"

namespace ostrel::testing {
namespace {

using Command = MenuCommand::Command;

// Dispatches with `harness` as the active session, or with none; counts the windows it opens.
struct Dispatcher {
    // Both arguments have defaults, so a plain Dispatcher stands for an application with no window
    // open and a wide layout.
    explicit Dispatcher(Harness* active = nullptr, bool compact = false) : active(active), compact(compact) {}

    // Not owned, and may be null. The harness passed in has to outlive the dispatcher.
    Harness* active;
    // Always built, even when it goes unused, so that openWindow has a session to return. Its
    // panel shows whether a command reached the new window.
    Harness opened;
    int windowsOpened = 0;
    bool compact;

    void dispatch(int tag) {
        // The host is built anew for each dispatch, but its callbacks read the fields through
        // this, so a test may change compact between two calls.
        MenuCommand::dispatch(tag, MenuCommand::Host{
                                       .active = [this] { return active ? active->session : nullptr; },
                                       .openWindow =
                                           [this] {
                                               ++windowsOpened;
                                               return opened.session;
                                           },
                                       .compact = [this](const Workspace&) { return compact; },
                                   });
    }
};

struct PanelRow {
    Command command;
    Panel panel;
};

TEST(MenuCommands, PanelCommandsSetTheirPanelEvenOverAnother) {
    const PanelRow rows[] = {{Command::settings, Panel::settings},
                             {Command::palette, Panel::palette},
                             {Command::downloads, Panel::downloads},
                             {Command::publish, Panel::publish},
                             {Command::skills, Panel::skills}};
    for (const PanelRow& row : rows) {
        Harness harness;
        // Opens the settings panel beforehand, so four rows replace another panel and the settings
        // row finds its own already open.
        harness.session->show(Panel::settings);
        Dispatcher dispatcher(&harness);
        dispatcher.dispatch(MenuCommand::tag(row.command));
        EXPECT_EQ(harness.session->panel(), row.panel) << MenuCommand::tag(row.command);
        // Sending the command a second time would close the panel if it toggled.
        dispatcher.dispatch(MenuCommand::tag(row.command));
        EXPECT_EQ(harness.session->panel(), row.panel) << "panel commands do not toggle";
    }
}

TEST(MenuCommands, EachCommandActsOnTheActiveSession) {
    Harness harness;
    harness.engine->show("https://ostrel.example/community/discover");
    Dispatcher dispatcher(&harness);

    dispatcher.dispatch(MenuCommand::tag(Command::zoomIn));
    EXPECT_DOUBLE_EQ(harness.session->zoom(), 1.1);
    // Two steps down from 1.1 pass through 1.0 to 0.9, so the result shows that zooming out
    // continues below the actual size. The comparison allows for rounding in the repeated steps.
    dispatcher.dispatch(MenuCommand::tag(Command::zoomOut));
    dispatcher.dispatch(MenuCommand::tag(Command::zoomOut));
    EXPECT_DOUBLE_EQ(harness.session->zoom(), 0.9);
    dispatcher.dispatch(MenuCommand::tag(Command::actualSize));
    EXPECT_DOUBLE_EQ(harness.session->zoom(), 1.0);

    dispatcher.dispatch(MenuCommand::tag(Command::reload));
    EXPECT_EQ(harness.engine->reloads, 1);

    dispatcher.dispatch(MenuCommand::tag(Command::find));
    EXPECT_TRUE(harness.session->finding());
    harness.session->setSearchText("精选");
    // Setting the text may run a search of its own, so the count is taken here and the command is
    // checked for adding exactly one.
    std::size_t searches = harness.engine->searches.size();
    dispatcher.dispatch(MenuCommand::tag(Command::findPrevious));
    ASSERT_EQ(harness.engine->searches.size(), searches + 1);
    EXPECT_TRUE(harness.engine->searches.back().backwards);
    dispatcher.dispatch(MenuCommand::tag(Command::findNext));
    EXPECT_FALSE(harness.engine->searches.back().backwards);

    dispatcher.dispatch(MenuCommand::tag(Command::copyLink));
    ASSERT_EQ(harness.copied.size(), 1u);
    EXPECT_EQ(harness.copied.front(), "https://ostrel.example/community/discover");
    dispatcher.dispatch(MenuCommand::tag(Command::share));
    EXPECT_EQ(harness.window->shared.size(), 1u);

    // The panel is opened so that the back command has something to close before any history is
    // involved.
    harness.session->show(Panel::downloads);
    dispatcher.dispatch(MenuCommand::tag(Command::back));
    EXPECT_EQ(harness.session->panel(), std::nullopt) << "going back closes the panel first";
    // Covers the whole sequence above: with an active session, none of these commands opened a
    // window.
    EXPECT_EQ(dispatcher.windowsOpened, 0);
}

TEST(MenuCommands, SkillsStartsTheFinderAfresh) {
    Harness harness;
    int resets = 0;
    // The callback is set before the dispatch, because the skills command is expected to call it
    // as well as show the panel.
    harness.session->resetSkillFinder = [&] { ++resets; };
    Dispatcher dispatcher(&harness);
    dispatcher.dispatch(MenuCommand::tag(Command::skills));
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(harness.session->panel(), Panel::skills);
}

TEST(MenuCommands, DestinationTagsGoToTheirEntry) {
    struct Row {
        int tag;
        const char* load;
    };
    // Samples of the destination range, including its first and last tags, 100 and 127. Tags 99
    // and 128 in the next test lie just outside it.
    const Row rows[] = {
        {100, "https://ostrel.example/community/discover"},
        {103, "https://ostrel.example/community/topics"},
        {108, "https://ostrel.example/community/tools/experience"},
        {109, "https://ostrel.example/community/creator/new/note"},
        {113, "https://ostrel.example/"},
        {127, "https://ostrel.example/admin"},
    };
    for (const Row& row : rows) {
        Harness harness;
        Dispatcher dispatcher(&harness);
        dispatcher.dispatch(row.tag);
        // Stops the test if nothing was loaded, since back on an empty vector is undefined.
        ASSERT_FALSE(harness.engine->loads.empty()) << row.tag;
        EXPECT_EQ(harness.engine->loads.back(), row.load) << row.tag;
    }
}

TEST(MenuCommands, TagsOutsideTheTablesDoNothing) {
    // Picks values on both sides of the tables: 0 and 19 surround the command tags 1 to 18, 99 and
    // 128 surround the destinations, and -1 is negative.
    for (int tag : {0, 19, 99, 128, -1}) {
        Harness harness;
        harness.engine->show("https://ostrel.example/community/discover");
        Dispatcher dispatcher(&harness);
        dispatcher.dispatch(tag);
        EXPECT_TRUE(harness.engine->loads.empty()) << tag;
        EXPECT_EQ(harness.session->panel(), std::nullopt) << tag;
        EXPECT_FALSE(MenuCommand::enabled(tag, harness.session.get())) << tag;
    }
}

TEST(MenuCommands, WithoutAWindowOneOpensFirst) {
    Dispatcher dispatcher;
    dispatcher.dispatch(MenuCommand::tag(Command::palette));
    EXPECT_EQ(dispatcher.windowsOpened, 1);
    // The command has to carry on in the window it opened: opening one without showing the palette
    // would fail here.
    EXPECT_EQ(dispatcher.opened.session->panel(), Panel::palette);

    Harness harness;
    Dispatcher withWindow(&harness);
    withWindow.dispatch(MenuCommand::tag(Command::newWindow));
    EXPECT_EQ(withWindow.windowsOpened, 1) << "a new window even when one is active";
}

TEST(MenuCommands, CompactWindowsToggleTheDrawerAndKeepThePreference) {
    Harness harness;
    harness.engine->show("https://ostrel.example/community/discover");
    Dispatcher dispatcher(&harness, true);
    dispatcher.dispatch(MenuCommand::tag(Command::toggleSidebar));
    // In a compact window the command opens the drawer and leaves the stored preference at its
    // initial true.
    EXPECT_TRUE(harness.session->narrowSidebar());
    EXPECT_TRUE(harness.storedSidebar);
    // The same session now counts as wide, so the next toggle changes the stored preference from
    // true to false.
    dispatcher.compact = false;
    dispatcher.dispatch(MenuCommand::tag(Command::toggleSidebar));
    EXPECT_FALSE(harness.storedSidebar);
}

TEST(MenuCommands, EnablingFollowsTheActiveSession) {
    Harness harness;
    Workspace* session = harness.session.get();
    auto enabled = [&](Command command) { return MenuCommand::enabled(MenuCommand::tag(command), session); };

    // No active session: only a new window and the settings.
    for (int tag = 1; tag <= 18; ++tag) {
        // Tags 1 and 2 are enabled without a session, and 3 to 18 are not.
        EXPECT_EQ(MenuCommand::enabled(tag, nullptr), tag <= 2) << tag;
    }
    // A destination needs an active session to be enabled, although the session does not need to
    // show a page yet.
    EXPECT_FALSE(MenuCommand::enabled(103, nullptr));
    EXPECT_TRUE(MenuCommand::enabled(103, session));

    EXPECT_FALSE(enabled(Command::back));
    EXPECT_FALSE(enabled(Command::forward));
    // Set before show, because show is what notifies the session of a change.
    harness.engine->back = true;
    harness.engine->show("https://ostrel.example/community/profile");
    EXPECT_TRUE(enabled(Command::back));
    EXPECT_FALSE(enabled(Command::share)) << "the profile has no public link";
    EXPECT_FALSE(enabled(Command::copyLink));
    harness.engine->show("https://ostrel.example/community/discover");
    EXPECT_TRUE(enabled(Command::share));
    EXPECT_TRUE(enabled(Command::copyLink));

    // 2.0 is the upper end of the zoom range and 0.8 the lower, so at each end one direction is
    // disabled while the other stays available.
    harness.session->setZoom(2.0);
    EXPECT_FALSE(enabled(Command::zoomIn));
    EXPECT_TRUE(enabled(Command::zoomOut));
    harness.session->setZoom(0.8);
    EXPECT_TRUE(enabled(Command::zoomIn));
    EXPECT_FALSE(enabled(Command::zoomOut));

    EXPECT_FALSE(enabled(Command::findNext));
    // An open search bar is not enough: the find commands also need text, which is set two steps
    // later.
    harness.session->beginFind();
    EXPECT_FALSE(enabled(Command::findNext)) << "nothing typed yet";
    harness.session->setSearchText("精选");
    EXPECT_TRUE(enabled(Command::findNext));
    EXPECT_TRUE(enabled(Command::findPrevious));

    // Checked at the end, with the zoom at its lower limit and a search open, to show that neither
    // state disables these commands.
    for (Command always : {Command::toggleSidebar, Command::palette, Command::reload, Command::actualSize,
                           Command::downloads, Command::publish, Command::find, Command::skills}) {
        EXPECT_TRUE(enabled(always)) << MenuCommand::tag(always);
    }
}

} // namespace
} // namespace ostrel::testing
