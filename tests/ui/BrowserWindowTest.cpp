/*
 * Drives a browser window through its action group and its key controller, and checks the results
 * on the session and on the engine double behind it. Each test attaches the harness's session and
 * a label standing in for the page. Actions are activated by name, as menus and shortcuts would do
 * it, and their enabled state is read back after the session changes.
 */
#include "ui/BrowserWindow.h"
#include "ViewTest.h"
#include "session/Action.h"
#include "session/Doubles.h"
#include "ui/TitleStrip.h"

namespace ostrel::testing {
namespace {

// The members are initialized in the order written, so the window exists before its action group
// is taken from it. TearDown detaches the session before it destroys the window, and both happen
// before the base class cleans up and the harness goes.
class BrowserWindowTest : public ViewTest {
protected:
    void TearDown() override {
        ostrel_browser_window_detach(window);
        gtk_window_destroy(GTK_WINDOW(window));
        ViewTest::TearDown();
    }

    Harness harness;
    OstrelBrowserWindow* window = ostrel_browser_window_new(nullptr);
    GtkWidget* page = gtk_label_new("页面");
    GActionGroup* actions = G_ACTION_GROUP(window);
};

TEST_F(BrowserWindowTest, ComposesItsView) {
    OstrelWindowView* view = ostrel_browser_window_get_view(window);
    EXPECT_TRUE(OSTREL_IS_TITLE_STRIP(windowTitleStrip(view)));
    EXPECT_FALSE(ADW_IS_HEADER_BAR(windowTitleStrip(view)));
    // The layer is checked before a session is attached, while it still has no child.
    AdwBin* layer = ostrel_browser_window_get_panel_layer(window);
    EXPECT_EQ(adw_bin_get_child(layer), nullptr);
    EXPECT_FALSE(gtk_widget_is_visible(GTK_WIDGET(layer))) << "without a panel the layer lets clicks through";
    ostrel_browser_window_attach(window, harness.session, page, {});
    EXPECT_TRUE(gtk_widget_is_ancestor(page, GTK_WIDGET(ostrel_browser_window_get_page_area(window))));
}

TEST_F(BrowserWindowTest, ActionsActOnTheSessionAndFollowItsQuestions) {
    ostrel_browser_window_attach(window, harness.session, page, {});
    // Ten steps are enough to reach the upper limit of 2.0, where zooming in is disabled and
    // zooming out is not.
    for (int step = 0; step < 10; ++step) {
        g_action_group_activate_action(actions, "zoom-in", nullptr);
    }
    EXPECT_DOUBLE_EQ(harness.session->zoom(), 2.0);
    EXPECT_FALSE(g_action_group_get_action_enabled(actions, "zoom-in"));
    EXPECT_TRUE(g_action_group_get_action_enabled(actions, "zoom-out"));

    EXPECT_FALSE(g_action_group_get_action_enabled(actions, "back"));
    harness.engine->back = true;
    harness.engine->show("https://ostrel.example/community/discover");
    EXPECT_TRUE(g_action_group_get_action_enabled(actions, "back"));
    EXPECT_TRUE(g_action_group_get_action_enabled(actions, "copy-link"));
    harness.engine->show("https://ostrel.example/community/profile");
    EXPECT_FALSE(g_action_group_get_action_enabled(actions, "copy-link")) << "a private page";

    g_action_group_activate_action(actions, "find", nullptr);
    // An open find bar is not enough: find-next stays disabled until there is a text to search
    // for.
    EXPECT_FALSE(g_action_group_get_action_enabled(actions, "find-next"));
    g_action_group_activate_action(actions, "search-text", g_variant_new_string("奥屿"));
    EXPECT_TRUE(g_action_group_get_action_enabled(actions, "find-next"));
    g_action_group_activate_action(actions, "find-next", nullptr);
    ASSERT_EQ(harness.engine->searches.size(), 1u);
    EXPECT_EQ(harness.engine->searches[0].text, "奥屿");

    g_action_group_activate_action(actions, "panel", g_variant_new_string("skills"));
    EXPECT_EQ(harness.session->panel(), Panel::skills);
    // The path is given without a host, and the engine is expected to load it on the site's
    // origin.
    g_action_group_activate_action(actions, "go", g_variant_new_string("/pricing"));
    EXPECT_EQ(harness.engine->loads.back(), "https://ostrel.example/pricing");
}

// Every window command of the action table (menu items, shortcuts, buttons) reaches an action of the
// window, with or without a handler of the platform's own.
TEST_F(BrowserWindowTest, EveryWindowCommandOfTheTableIsAnActionOfTheWindow) {
    ostrel_browser_window_attach(window, harness.session, page, {});
    for (const Action& action : Action::all()) {
        if (action.application()) {
            continue;
        }
        g_autofree char* name = nullptr;
        g_autoptr(GVariant) target = nullptr;
        // A detailed name may carry a target: "win.panel::skills" splits into the name "win.panel"
        // and the string "skills". Skipping the four characters of "win." leaves "panel", the name
        // the window's group knows.
        ASSERT_TRUE(g_action_parse_detailed_name(action.name.c_str(), &name, &target, nullptr))
            << action.name;
        ASSERT_TRUE(g_str_has_prefix(name, "win.")) << action.name;
        EXPECT_TRUE(g_action_group_has_action(actions, name + 4)) << action.name;
    }
}

TEST_F(BrowserWindowTest, EscapeGoesToTheSessionFirst) {
    ostrel_browser_window_attach(window, harness.session, page, {});
    harness.session->show(Panel::settings);
    // Returns a new reference to the list, released after the loop; each item taken from it is a
    // reference too.
    GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(window));
    bool handled = false;
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        g_autoptr(GObject) controller = G_OBJECT(g_list_model_get_item(controllers, i));
        // A key controller in the capture phase sees a key before the focused widget does. The
        // signal is emitted on it directly, so the test needs neither a real key event nor focus.
        if (GTK_IS_EVENT_CONTROLLER_KEY(controller) &&
            gtk_event_controller_get_propagation_phase(GTK_EVENT_CONTROLLER(controller)) ==
                GTK_PHASE_CAPTURE) {
            gboolean result = FALSE;
            g_signal_emit_by_name(controller, "key-pressed", GDK_KEY_Escape, 0u, GdkModifierType(0), &result);
            handled = handled || result;
        }
    }
    g_object_unref(controllers);
    EXPECT_TRUE(handled);
    EXPECT_FALSE(harness.session->panel());
}

} // namespace
} // namespace ostrel::testing
