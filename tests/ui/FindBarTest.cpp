/*
 * Tests the find bar in both directions: changes to the bound state must show in the widgets, and
 * typing or keys in the field must come out as window actions. The fixture hosts the bar, looks up
 * its parts by name, and compares the activated actions in order, each with its target after a
 * space.
 */
#include "ui/FindBar.h"
#include "ViewTest.h"

namespace ostrel::testing {
namespace {

class FindBarTest : public ViewTest {
protected:
    FindState state;
    OstrelFindBar* bar = host<OstrelFindBar>(ostrel_find_bar_new());
    GtkWidget* entry = child(bar, OSTREL_TYPE_FIND_BAR, "entry");
    GtkWidget* noMatch = child(bar, OSTREL_TYPE_FIND_BAR, "noMatch");

    // With no delay, one settle() is enough for the field to report a change, and no test has to
    // wait for a timer.
    void SetUp() override { g_object_set(entry, "search-delay", 0u, nullptr); }
};

TEST_F(FindBarTest, ShowsTheStateAndFollowsItsChanges) {
    ostrel_find_bar_bind(bar, state);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(bar)));
    state.active.set(true);
    state.text.set("奥屿");
    state.text.set("精选"); // replacing a text empties the field for a moment
    settle(); // the field reports the change after its search delay, which the fixture sets to none

    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(bar)));
    // A search entry passes the focus to a text widget inside it, so a focused descendant counts
    // as well.
    GtkWidget* focus = gtk_root_get_focus(gtk_widget_get_root(entry));
    EXPECT_TRUE(focus != nullptr && (focus == entry || gtk_widget_is_ancestor(focus, entry)));
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "精选");
    EXPECT_FALSE(gtk_widget_get_visible(noMatch));
    state.noMatch.set(true);
    EXPECT_TRUE(gtk_widget_get_visible(noMatch));
    EXPECT_TRUE(activated.empty()) << "text from the model is not sent back to it";
}

TEST_F(FindBarTest, TypingAndTheKeysActThroughTheWindowActions) {
    ostrel_find_bar_bind(bar, state);
    state.active.set(true);
    gtk_editable_set_text(GTK_EDITABLE(entry), "精选");
    // The signals are emitted by hand, so the order of the actions does not depend on the main
    // loop.
    g_signal_emit_by_name(entry, "search-changed");
    g_signal_emit_by_name(entry, "activate");
    g_signal_emit_by_name(entry, "previous-match");
    EXPECT_EQ(activated, (std::vector<std::string>{"search-text 精选", "find-next", "find-previous"}));
}

TEST_F(FindBarTest, AReturnWithinTheSearchDelaySearchesWhatTheFieldHolds) {
    g_object_set(entry, "search-delay", 150u, nullptr); // the field's own delay, as in the window
    ostrel_find_bar_bind(bar, state);
    state.active.set(true);
    gtk_editable_set_text(GTK_EDITABLE(entry), "精选");
    // The loop does not run between setting the text and this signal, so the bar has to send the
    // text itself. The second key must not send it again.
    g_signal_emit_by_name(entry, "activate"); // before the delayed change arrives
    g_signal_emit_by_name(entry, "previous-match");
    EXPECT_EQ(activated, (std::vector<std::string>{"search-text 精选", "find-next", "find-previous"}))
        << "the text is sent once, before the first search";
}

TEST_F(FindBarTest, ButtonsCarryTheirNamesAndLinuxShortcuts) {
    GtkWidget* previous = child(bar, OSTREL_TYPE_FIND_BAR, "previous");
    GtkWidget* next = child(bar, OSTREL_TYPE_FIND_BAR, "next");
    EXPECT_STREQ(gtk_widget_get_tooltip_text(previous), "上一个  Ctrl+Shift+G");
    EXPECT_STREQ(gtk_widget_get_tooltip_text(next), "下一个  Ctrl+G");
    EXPECT_STREQ(gtk_actionable_get_action_name(GTK_ACTIONABLE(next)), "win.find-next");
}

TEST_F(FindBarTest, EndsItsSubscriptionsWithTheView) {
    ostrel_find_bar_bind(bar, state);
    // The extra reference keeps the object's memory valid after dispose, so the change below tests
    // whether the subscriptions ended with dispose rather than with the last reference.
    g_object_ref(bar);
    g_object_run_dispose(G_OBJECT(bar));
    state.active.set(true); // no view left to tell
    g_object_unref(bar);
}

} // namespace
} // namespace ostrel::testing
