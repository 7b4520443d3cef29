// The window's views with the real toolkit on a recording web engine: layout by size, page and density,
// the drawer, the rail, the sidebar rows, and the one page widget that never changes.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <adwaita.h>
#include <gtest/gtest.h>

#include "Doubles.h"
#include "site/Destination.h"
#include "support/MainLoop.h"
#include "support/WidgetTree.h"
#include "ui/SideNav.h"
#include "ui/UiResources.h"
#include "ui/WindowActions.h"
#include "ui/WindowView.h"

namespace ostrel::testing {
namespace {

using test::collect;
using test::drawn;
using test::find;

// Sizes and visibility change in later turns of the main loop, so tests poll a condition here
// instead of checking it once. The time limit keeps a condition that stays false from hanging the
// run.
bool until(const std::function<bool()>& done, int milliseconds = 3000) {
    return test::iterateUntil(done, std::chrono::milliseconds(milliseconds));
}

// Runs the real window view and its actions against the harness's recording engine, with a plain
// label in place of the web view. A test first sets the address, the density and, if needed, a
// focusable page, then calls open(), changes the session or engine, and calls settle() before it
// looks at widgets. TearDown also runs after a skipped SetUp, which is why it checks each pointer
// for null.
class WindowViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gtk_init_check()) {
            GTEST_SKIP() << "no display";
        }
        adw_init();
        test::animationsOff();
        UiResources::ensure();
        // The application's stylesheets, as libadwaita loads them from the resource path.
        css = gtk_css_provider_new();
        gtk_css_provider_load_from_resource(css, "/com/vemo/Ostrel/style.css");
        gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        // A new widget's reference is floating. Sinking it gives the fixture a reference of its
        // own, so `page` stays valid whatever the view does with its parent.
        page = GTK_WIDGET(g_object_ref_sink(gtk_label_new("page")));
    }

    void TearDown() override {
        // Teardown undoes open() from the end: the actions, which were built on the window and the
        // page, go first, then the view lets go of the page, and then the window is destroyed. The
        // fixture's own reference to the page is dropped last.
        actions.reset();
        if (window != nullptr) {
            releasePage(view);
            gtk_window_destroy(GTK_WINDOW(window));
        }
        if (css != nullptr) {
            // The provider belongs to the display, not to the window, so without this call each
            // test would leave one more stylesheet active for those after it.
            gtk_style_context_remove_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css));
            g_object_unref(css);
        }
        if (page != nullptr) {
            g_object_unref(page);
        }
    }

    OstrelWindowView* open(int width, int height) {
        // An application window without application: it carries the window's real actions.
        window = GTK_WIDGET(g_object_new(GTK_TYPE_APPLICATION_WINDOW, nullptr));
        gtk_window_set_default_size(GTK_WINDOW(window), width, height);
        view = OSTREL_WINDOW_VIEW(g_object_new(OSTREL_TYPE_WINDOW_VIEW, nullptr));
        gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
        // The callbacks read the fixture's fields at the time of the call. A test can therefore
        // change `harness.density` after opening, and a width the view stores shows up in
        // `paneWidth`. They capture `this`, so the view must not call them once the fixture is
        // gone.
        bindWindowView(view, harness.session, page,
                       {
                           .density = [this] { return harness.density; },
                           .paneWidth = [this] { return paneWidth; },
                           .setPaneWidth = [this](double width) { paneWidth = width; },
                           .observe = {},
                           .panels = {},
                       });
        actions = std::make_unique<WindowActions>(GTK_WINDOW(window), harness.session, page);
        gtk_window_present(GTK_WINDOW(window));
        // Presenting only asks for the window; its size arrives in a later turn of the main loop.
        // The layout depends on that width, so nothing is checked before the view has it.
        EXPECT_TRUE(until([&] { return gtk_widget_get_width(GTK_WIDGET(view)) == width; }));
        settle();
        return view;
    }

    // Lets the window draw the layout that follows a change, and the change that follows an allocation.
    void settle() { EXPECT_TRUE(test::settleFrames(window)) << "the window drew no frame"; }

    GtkWidget* byName(const char* name) {
        return find(GTK_WIDGET(view),
                    [&](GtkWidget* w) { return g_strcmp0(gtk_widget_get_name(w), name) == 0; });
    }
    GtkWidget* byType(GType type) {
        return find(GTK_WIDGET(view), [&](GtkWidget* w) { return G_TYPE_CHECK_INSTANCE_TYPE(w, type); });
    }
    // How many widgets of `type` are drawn.
    int drawnOf(GType type) {
        // The sidebars of the docked column and of the drawer are both in the tree even while
        // hidden, so finding one says nothing about what is visible. Counting the drawn ones does.
        std::vector<GtkWidget*> all;
        collect(
            GTK_WIDGET(view), [&](GtkWidget* w) { return G_TYPE_CHECK_INSTANCE_TYPE(w, type); }, all);
        return static_cast<int>(std::count_if(all.begin(), all.end(), drawn));
    }
    // Matches the start of the tooltip, so the tooltip may carry more text after the label.
    GtkWidget* byLabel(const char* label) {
        return find(GTK_WIDGET(view), [&](GtkWidget* w) {
            const char* tooltip = gtk_widget_get_tooltip_text(w);
            return GTK_IS_BUTTON(w) && tooltip != nullptr && g_str_has_prefix(tooltip, label);
        });
    }
    // The sidebar of the drawer (the second one; the first is the docked column's).
    GtkWidget* drawerNav() {
        std::vector<GtkWidget*> all;
        collect(
            GTK_WIDGET(view), [](GtkWidget* w) { return OSTREL_IS_SIDE_NAV(w); }, all);
        // The choice rests on the order in which the tree is walked. Any other number than two
        // gives null rather than a wrong sidebar.
        return all.size() == 2 ? all[1] : nullptr;
    }
    // Emits the signal directly, without a pointer event, so it works on a button the pointer
    // could not reach. Whether the pointer reaches a widget is tested separately with
    // pickedAtCentreOf().
    void click(GtkWidget* button) { g_signal_emit_by_name(button, "clicked"); }
    // A page that takes the focus as the web view does.
    void focusablePage() {
        // Must run before open(), which hands `page` to the view and the actions; they would
        // otherwise hold the label that is released here.
        g_object_unref(page);
        page = GTK_WIDGET(g_object_ref_sink(gtk_button_new_with_label("page")));
    }

    Harness harness;
    std::unique_ptr<WindowActions> actions;
    GtkCssProvider* css = nullptr;
    double paneWidth = 210;
    GtkWidget* page = nullptr;
    GtkWidget* window = nullptr;
    OstrelWindowView* view = nullptr;
};

TEST_F(WindowViewTest, DocksTheSidebarAt1200) {
    harness.engine->show("https://ostrel.example/community/discover");
    open(1200, 900);
    EXPECT_TRUE(windowLayout(view).docked);
    EXPECT_TRUE(until([&] { return drawnOf(OSTREL_TYPE_SIDE_NAV) == 1; }));
    EXPECT_FALSE(drawn(byName("operations-rail")));
}

TEST_F(WindowViewTest, ShowsNoSidebarAt1000AndItsButtonOpensAndClosesTheDrawer) {
    harness.engine->show("https://ostrel.example/community/discover");
    open(1000, 900);
    EXPECT_FALSE(windowLayout(view).docked);
    EXPECT_EQ(drawnOf(OSTREL_TYPE_SIDE_NAV), 0);

    GtkWidget* expand = byLabel("展开侧栏");
    ASSERT_NE(expand, nullptr);
    click(expand);
    // In a narrow window the button flips the drawer's switch and must leave the docked column's
    // alone, or widening the window later would show a different layout from before.
    EXPECT_TRUE(harness.session->narrowSidebar());
    EXPECT_TRUE(harness.session->sidebar()) << "the docked switch stays as it was";
    ASSERT_TRUE(until([&] { return drawnOf(OSTREL_TYPE_SIDE_NAV) == 1; }));
    ASSERT_TRUE(until([&] { return gtk_widget_get_width(gtk_widget_get_parent(drawerNav())) == 210; }));

    // The search starts at the drawer's own sidebar, because the hidden docked one is in the tree
    // as well.
    GtkWidget* collapse = find(drawerNav(), [](GtkWidget* w) {
        const char* tooltip = gtk_widget_get_tooltip_text(w);
        return GTK_IS_BUTTON(w) && tooltip != nullptr && g_str_has_prefix(tooltip, "收起侧栏");
    });
    ASSERT_NE(collapse, nullptr);
    click(collapse);
    EXPECT_FALSE(harness.session->narrowSidebar());
    EXPECT_TRUE(until([&] { return drawnOf(OSTREL_TYPE_SIDE_NAV) == 0; }));
}

TEST_F(WindowViewTest, OperationsPageWithDensityShowsTheRailAndClosesTheDrawer) {
    harness.density = "normal";
    harness.engine->show("https://ostrel.example/community/discover");
    open(1000, 900);
    // The drawer is open on an ordinary page when the address changes. The width stays at 1000, so
    // overlay mode holds throughout and it is the start of rail mode that has to clear the switch.
    harness.session->setNarrowSidebar(true);
    harness.engine->show("https://ostrel.example/admin");
    settle();
    EXPECT_TRUE(windowLayout(view).rail);
    EXPECT_FALSE(harness.session->narrowSidebar());
    EXPECT_TRUE(drawn(byName("operations-rail")));
    EXPECT_EQ(gtk_widget_get_width(byName("operations-rail")), 62);
}

TEST_F(WindowViewTest, OperationsPageWithTheSiteLayoutKeepsTheSidebar) {
    harness.density = "";
    harness.engine->show("https://ostrel.example/admin");
    open(1200, 900);
    EXPECT_FALSE(windowLayout(view).rail);
    EXPECT_TRUE(windowLayout(view).docked);
    EXPECT_FALSE(drawn(byName("operations-rail")));
}

TEST_F(WindowViewTest, SidebarRowGoesToItsPageAndIsHighlighted) {
    harness.engine->show("https://ostrel.example/community/discover");
    open(1200, 900);
    // The first sidebar in the tree is the docked one, which is the visible one at 1200.
    auto* nav = OSTREL_SIDE_NAV(byType(OSTREL_TYPE_SIDE_NAV));
    EXPECT_TRUE(gtk_widget_has_css_class(sideNavRow(nav, 0), "selected"));
    click(sideNavRow(nav, 3));
    // Stops the test on an empty list, since back() on an empty vector is undefined.
    ASSERT_FALSE(harness.engine->loads.empty());
    EXPECT_EQ(harness.engine->loads.back(), "https://ostrel.example/community/topics");
    // The click only records a load in the engine. The test plays the arrival itself, and the
    // highlight is expected to follow the address shown.
    harness.engine->show("https://ostrel.example/community/topics");
    EXPECT_TRUE(gtk_widget_has_css_class(sideNavRow(nav, 3), "selected"));
    EXPECT_FALSE(gtk_widget_has_css_class(sideNavRow(nav, 0), "selected"));
}

TEST_F(WindowViewTest, PageWidgetStaysTheSameThroughLayoutsDrawerAndPanels) {
    harness.density = "normal";
    harness.engine->show("https://ostrel.example/community/discover");
    open(1000, 900);
    // The parent serves as the mark of an untouched page: after the drawer, a panel and the change
    // to the rail, the page must still sit in this same container.
    GtkWidget* parent = gtk_widget_get_parent(page);
    ASSERT_NE(parent, nullptr);
    harness.session->setNarrowSidebar(true);
    settle();
    harness.session->show(Panel::settings);
    settle();
    harness.session->show(std::nullopt);
    harness.engine->show("https://ostrel.example/admin");
    settle();
    EXPECT_EQ(gtk_widget_get_parent(page), parent);
    EXPECT_EQ(find(GTK_WIDGET(view), [&](GtkWidget* w) { return w == page; }), page);
}

TEST_F(WindowViewTest, PanelLayerMakesTheMainRowInertAndItsDimmingClosesIt) {
    harness.engine->show("https://ostrel.example/community/discover");
    open(1200, 900);
    harness.session->show(Panel::downloads);
    settle();
    AdwBin* host = panelCardHost(view);
    EXPECT_TRUE(drawn(GTK_WIDGET(host)));
    // The property is not inherited, so the page reads false only if it was set on the page
    // itself. The strip is covered through its grandparent, because picking skips the whole
    // subtree of a widget that cannot be a target.
    EXPECT_FALSE(gtk_widget_get_can_target(page));
    GtkWidget* strip = windowTitleStrip(view);
    EXPECT_FALSE(gtk_widget_get_can_target(gtk_widget_get_parent(gtk_widget_get_parent(strip))));
    harness.session->show(std::nullopt);
    settle();
    EXPECT_TRUE(gtk_widget_get_can_target(page));
}

// What a pointer at the centre of `target` reaches in its window.
GtkWidget* pickedAtCentreOf(GtkWidget* window, GtkWidget* target) {
    // The centre is in the target's own coordinates and has to be converted, since picking starts
    // from the window. If the conversion fails the result is null, which within() counts as
    // outside.
    graphene_point_t centre = GRAPHENE_POINT_INIT(static_cast<float>(gtk_widget_get_width(target)) / 2,
                                                  static_cast<float>(gtk_widget_get_height(target)) / 2);
    graphene_point_t inWindow;
    if (!gtk_widget_compute_point(target, window, &centre, &inWindow)) {
        return nullptr;
    }
    return gtk_widget_pick(window, inWindow.x, inWindow.y, GTK_PICK_DEFAULT);
}

bool within(GtkWidget* widget, GtkWidget* ancestor) {
    // Picking returns the innermost widget, for example the icon inside a button, so descendants
    // count too. The equality test is needed because GTK does not call a widget its own ancestor.
    return widget != nullptr && (widget == ancestor || gtk_widget_is_ancestor(widget, ancestor));
}

TEST_F(WindowViewTest, PointerReachesThePageAndTheChromeExceptUnderAnOpenPanel) {
    harness.engine->show("https://ostrel.example/community/discover");
    // Reports the load as committed and finished before the window opens, so the reload button is
    // looked up in the state after loading.
    harness.engine->delegate->committed();
    harness.engine->delegate->finished();
    open(1200, 900);
    GtkWidget* reload = byLabel("重新载入");
    ASSERT_NE(reload, nullptr);
    // The second pass repeats the checks after a panel has closed, which shows that closing gives
    // back what opening took away.
    for (const char* moment : {"before any panel", "after a panel closed"}) {
        SCOPED_TRACE(moment);
        EXPECT_TRUE(within(pickedAtCentreOf(window, page), page));
        EXPECT_TRUE(within(pickedAtCentreOf(window, reload), reload));
        harness.session->show(Panel::downloads);
        settle();
        EXPECT_FALSE(within(pickedAtCentreOf(window, page), page));
        harness.session->show(std::nullopt);
        settle();
    }
}

// The controller of `type` that `widget` carries.
GtkEventController* controllerOf(GtkWidget* widget, GType type) {
    // The model and each item arrive with a reference that the autoptr drops on leaving scope,
    // also on the early return. The result is therefore borrowed and valid as long as the widget
    // keeps the controller. With several of one type, the first is returned.
    g_autoptr(GListModel) controllers = gtk_widget_observe_controllers(widget);
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        g_autoptr(GObject) controller = G_OBJECT(g_list_model_get_item(controllers, i));
        if (G_TYPE_CHECK_INSTANCE_TYPE(controller, type)) {
            return GTK_EVENT_CONTROLLER(controller); // the widget keeps its own reference
        }
    }
    return nullptr;
}

TEST_F(WindowViewTest, WidthHandleStepsByTwelveWithTheArrowKeysAndDoubleClickRestores210) {
    harness.engine->show("https://ostrel.example/community/discover");
    open(1200, 900);
    GtkWidget* handle =
        find(GTK_WIDGET(view), [](GtkWidget* w) { return gtk_widget_has_css_class(w, "width-handle"); });
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(gtk_widget_get_width(handle), 8);
    EXPECT_TRUE(gtk_widget_get_focusable(handle));
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(handle)), GTK_ACCESSIBLE_ROLE_SEPARATOR);
    GtkEventController* keys = controllerOf(handle, GTK_TYPE_EVENT_CONTROLLER_KEY);
    ASSERT_NE(keys, nullptr);
    gboolean handled = FALSE;
    // The arguments are the key value, the hardware code and the modifiers. The handler returns a
    // boolean, so the emission needs a place to put it.
    g_signal_emit_by_name(keys, "key-pressed", GDK_KEY_Right, 0, 0, &handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(paneWidth, 222);
    // From 222 the fourth press reaches 270 (234, 246, 258, 270); the other six must leave it
    // there.
    for (int i = 0; i < 10; ++i) {
        g_signal_emit_by_name(keys, "key-pressed", GDK_KEY_Right, 0, 0, &handled);
    }
    EXPECT_EQ(paneWidth, 270);
    g_signal_emit_by_name(keys, "key-pressed", GDK_KEY_Left, 0, 0, &handled);
    EXPECT_EQ(paneWidth, 258);
    settle();
    GtkWidget* nav = find(GTK_WIDGET(view), [](GtkWidget* w) { return OSTREL_IS_SIDE_NAV(w); });
    EXPECT_TRUE(until([&] { return gtk_widget_get_width(gtk_widget_get_parent(nav)) == 258; }));

    GtkEventController* click = controllerOf(handle, GTK_TYPE_GESTURE_CLICK);
    ASSERT_NE(click, nullptr);
    // The 2 is the press count that makes this a double click; x of 4 is the middle of the 8 wide
    // handle.
    g_signal_emit_by_name(click, "pressed", 2, 4.0, 100.0);
    EXPECT_EQ(paneWidth, 210);
}

// Tab goes from the page to the title strip, the sidebar and back to the page, whatever GTK's own order
// by position would say (it put the page before the sidebar).
TEST_F(WindowViewTest, TabGoesRoundTheTitleStripTheSidebarAndThePage) {
    harness.engine->show("https://ostrel.example/community/discover");
    focusablePage();
    open(1200, 900);
    ASSERT_TRUE(gtk_widget_grab_focus(page));
    GtkRoot* root = gtk_widget_get_root(page);
    GtkWidget* strip = windowTitleStrip(view);
    GtkWidget* nav = byType(OSTREL_TYPE_SIDE_NAV);
    // Focus outside the three known regions becomes '?', which fails the comparison below instead
    // of passing unseen.
    const auto region = [&](GtkWidget* focus) {
        if (focus == page) {
            return 'P';
        }
        return gtk_widget_is_ancestor(focus, strip) ? 'T' : gtk_widget_is_ancestor(focus, nav) ? 'S' : '?';
    };
    for (GtkDirectionType direction : {GTK_DIR_TAB_FORWARD, GTK_DIR_TAB_BACKWARD}) {
        std::string visited;
        // The walk starts on the page with nothing recorded and ends when focus returns there, so
        // the backward round also starts from the page. The limit of 80 steps ends a round that
        // never comes back.
        for (int step = 0; step < 80 && (visited.empty() || visited.back() != 'P'); ++step) {
            gtk_widget_child_focus(window, direction);
            GtkWidget* focus = gtk_root_get_focus(root);
            ASSERT_NE(focus, nullptr);
            // Several stops in a row within one region add a single letter, so the result does not
            // depend on how many buttons or rows there are.
            if (visited.empty() || visited.back() != region(focus)) {
                visited += region(focus);
            }
        }
        EXPECT_EQ(visited, direction == GTK_DIR_TAB_FORWARD ? "TSP" : "STP");
    }
}

// Closing a panel or the find bar with Escape gives the focus back to where it was when they opened;
// a panel opened from a control that is gone gives it to the page.
TEST_F(WindowViewTest, EscapeGivesTheFocusBackWhereItWasBeforeAPanelOrTheFindBar) {
    harness.engine->show("https://ostrel.example/community/discover");
    focusablePage();
    open(1200, 900);
    GtkWidget* row = sideNavRow(OSTREL_SIDE_NAV(byType(OSTREL_TYPE_SIDE_NAV)), 2);
    GtkRoot* root = gtk_widget_get_root(row);
    const std::vector<std::pair<const char*, std::function<void()>>> openings{
        {"settings", [&] { harness.session->show(Panel::settings); }},
        {"palette", [&] { harness.session->show(Panel::palette); }},
        {"find bar", [&] { harness.session->beginFind(); }},
    };
    // Inside this loop `open` is the opening under test and hides the fixture's method of that
    // name.
    for (const auto& [what, open] : openings) {
        ASSERT_TRUE(gtk_widget_grab_focus(row));
        open();
        settle();
        // Focus has to leave the row first; otherwise the check after Escape would pass without
        // anything having been given back.
        EXPECT_TRUE(until([&] { return gtk_root_get_focus(root) != row; })) << what << " took no focus";
        EXPECT_TRUE(harness.session->escape());
        settle();
        EXPECT_EQ(gtk_root_get_focus(root), row) << what;
    }

    GtkWidget* list = gtk_widget_get_parent(row);
    ASSERT_TRUE(GTK_IS_BOX(list));
    GtkWidget* gone = gtk_button_new_with_label("gone");
    gtk_box_append(GTK_BOX(list), gone);
    ASSERT_TRUE(gtk_widget_grab_focus(gone));
    harness.session->show(Panel::downloads);
    settle();
    // The button leaves the window while the panel is still open, so the remembered widget can no
    // longer take the focus when Escape closes the panel.
    gtk_box_remove(GTK_BOX(list), gone);
    EXPECT_TRUE(harness.session->escape());
    settle();
    EXPECT_EQ(gtk_root_get_focus(root), page);
}

} // namespace
} // namespace ostrel::testing
