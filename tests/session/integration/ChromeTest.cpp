// The window chrome with the real toolkit and web engine on the local test site: the layout at two widths,
// the drawer, the rail of an operations page, the sidebar rows, the find bar, and the one web view.
#include <adwaita.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Browser.h"
#include "site/Destination.h"
#include "support/MainLoop.h"
#include "support/WidgetTree.h"
#include "ui/BrowserWindow.h"
#include "ui/NavigationRail.h"
#include "ui/SideNav.h"
#include "webkit/WebKitView.h"

namespace ostrel::testing {
namespace {

using namespace std::chrono_literals;
using test::collect;
using test::drawn;
using test::find;

// Drives a real window through its session object and its widgets, then checks the layout the
// toolkit settled on. Each test starts with open(), which loads a site path, keeps the window's
// pointer in the fixture and sizes the content; the widget helpers read that pointer, so they work
// only after it. Clicks, resizes and session calls can take effect over later frames, so settle()
// or Browser::until gives them time before the checks that depend on them. Widgets are found by
// type, tooltip or text, and drawn() tells those on screen from those merely present in the tree.
class Chrome : public ::testing::Test {
protected:
    // The browser is shared by the whole process, so a window left open here would still be there
    // in the next test.
    void TearDown() override { Browser::shared().closeAll(); }

    std::shared_ptr<Workspace> open(const std::string& path, int width, int height = 900) {
        auto session = browser.openOnPath(path);
        // The fixture only borrows this pointer: it is good until TearDown closes the window, and
        // a second open() in one test would redirect every helper to the newer window.
        window = dynamic_cast<WindowPresenter*>(session->window().get())->window();
        resize(width, height);
        return session;
    }

    // Gives the window's content (the window view) the width `width`: the window's frame takes its share.
    void resize(int width, int height = 900) {
        GtkWidget* view = GTK_WIDGET(ostrel_browser_window_get_view(window));
        // Asks for a window size, measures what the content got and asks again with the difference
        // added, up to four times. If 1000 is asked and the content comes out at 950, the next
        // request is 1000 + (1000 - 950) = 1050. A content that already has the width skips the
        // loop, and then the height is not applied either.
        int asked = width;
        for (int attempt = 0; attempt < 4 && gtk_widget_get_width(view) != width; ++attempt) {
            gtk_window_set_default_size(GTK_WINDOW(window), asked, height);
            // The window settles on a size of its own; its frame takes a share of what was asked.
            int last = -1;
            // This deadline ends one attempt early enough for the next correction; without it a
            // size that never settles would use up the whole default limit of until().
            const auto stable = std::chrono::steady_clock::now() + 5s;
            Browser::until([&] {
                const int now = gtk_widget_get_width(view);
                if (now == width || std::chrono::steady_clock::now() > stable) {
                    return true;
                }
                // Two polls in a row must see the same non-zero width. A single reading could be
                // taken in the middle of the resize, and the correction below would then be
                // computed from a passing value.
                const bool settled = now == last && now != 0;
                last = now;
                return settled && gtk_widget_get_width(GTK_WIDGET(window)) == asked;
            });
            asked += width - gtk_widget_get_width(view);
        }
        EXPECT_EQ(gtk_widget_get_width(view), width) << "the window did not take the width";
        settle();
    }

    // Lets the window draw the layout that follows an allocation (springs jump: animations are off).
    void settle() { EXPECT_TRUE(test::settleFrames(GTK_WIDGET(window))) << "the window drew no frame"; }

    const WindowLayout& layout() { return windowLayout(ostrel_browser_window_get_view(window)); }

    std::vector<GtkWidget*> all(const std::function<bool(GtkWidget*)>& match) {
        std::vector<GtkWidget*> found;
        collect(GTK_WIDGET(window), match, found);
        return found;
    }
    // Counts what is on screen, not what exists: a side nav can stay in the tree while its layout
    // hides it, and the tests expect 0 in that case.
    int drawnSideNavs() {
        auto navs = all([](GtkWidget* w) { return OSTREL_IS_SIDE_NAV(w); });
        return static_cast<int>(std::count_if(navs.begin(), navs.end(), drawn));
    }
    // The drawn button whose tooltip starts with `label`.
    GtkWidget* button(const char* label) {
        // The tooltip is compared by prefix, so text after the label does not matter. A button
        // without a tooltip is skipped before the comparison, and the result is null when no match
        // is drawn.
        for (GtkWidget* widget : all([&](GtkWidget* w) {
                 const char* tip = gtk_widget_get_tooltip_text(w);
                 return GTK_IS_BUTTON(w) && tip != nullptr && g_str_has_prefix(tip, label);
             })) {
            if (drawn(widget)) {
                return widget;
            }
        }
        return nullptr;
    }
    // The window's focus widget is `widget` or inside it (the window itself need not be the active one).
    bool focusIsIn(GtkWidget* widget) {
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
        return focus != nullptr && (focus == widget || gtk_widget_is_ancestor(focus, widget));
    }
    // The reference cast throws std::bad_cast if the session's view is of another type, so a wrong
    // setup fails here and not later on a null widget.
    GtkWidget* page(Workspace& session) { return dynamic_cast<WebKitView&>(session.web()).widget(); }

    Browser& browser = Browser::shared();
    OstrelBrowserWindow* window = nullptr;
};

TEST_F(Chrome, SidebarDocksAt1200AndNotAt1000) {
    auto session = open("/community/discover", 1200);
    EXPECT_TRUE(layout().docked);
    EXPECT_EQ(drawnSideNavs(), 1);
    resize(1000);
    EXPECT_FALSE(layout().docked);
    EXPECT_TRUE(layout().narrow);
    EXPECT_EQ(drawnSideNavs(), 0);
}

TEST_F(Chrome, SidebarButtonOpensAndClosesTheDrawer) {
    auto session = open("/community/discover", 1000);
    GtkWidget* expand = button("展开侧栏");
    // Stops the test here, since the signal below must not be emitted on a null button.
    ASSERT_NE(expand, nullptr);
    g_signal_emit_by_name(expand, "clicked");
    settle();
    EXPECT_TRUE(session->narrowSidebar());
    EXPECT_EQ(drawnSideNavs(), 1);
    GtkWidget* collapse = button("收起侧栏");
    ASSERT_NE(collapse, nullptr);
    g_signal_emit_by_name(collapse, "clicked");
    settle();
    EXPECT_FALSE(session->narrowSidebar());
    EXPECT_EQ(drawnSideNavs(), 0);
}

TEST_F(Chrome, OperationsPageWithDensityShowsTheRail) {
    auto session = open("/community/discover", 1200);
    session->go(std::string(Destination::operations.path));
    // Both conditions matter: the session may already count as an operations page while its load
    // still runs, and the layout is read right after this.
    ASSERT_TRUE(Browser::until([&] { return session->operations() && !session->loading(); }));
    settle();
    EXPECT_TRUE(layout().rail);
    auto rails = all([](GtkWidget* w) { return OSTREL_IS_NAVIGATION_RAIL(w); });
    ASSERT_EQ(rails.size(), 1u);
    EXPECT_TRUE(drawn(rails[0]));
    EXPECT_EQ(gtk_widget_get_width(rails[0]), 62);
    EXPECT_EQ(drawnSideNavs(), 0);
}

TEST_F(Chrome, SidebarRowGoesToItsPageAndIsHighlighted) {
    auto session = open("/community/discover", 1200);
    auto* nav = OSTREL_SIDE_NAV(all([](GtkWidget* w) { return OSTREL_IS_SIDE_NAV(w); }).front());
    EXPECT_TRUE(gtk_widget_has_css_class(sideNavRow(nav, 0), "selected"));
    g_signal_emit_by_name(sideNavRow(nav, 3), "clicked");
    // The address is tested for presence before its path is read, because the predicate also runs
    // at moments when the session may have none.
    ASSERT_TRUE(Browser::until([&] {
        return session->url() && session->url()->path() == "/community/topics" && !session->loading();
    }));
    EXPECT_TRUE(gtk_widget_has_css_class(sideNavRow(nav, 3), "selected"));
    EXPECT_FALSE(gtk_widget_has_css_class(sideNavRow(nav, 0), "selected"));
}

// A sidebar row clicked keeps the focus: the page it opens does not take it away from the keyboard's place.
TEST_F(Chrome, SidebarRowClickedKeepsTheFocus) {
    auto session = open("/community/discover", 1200);
    auto* nav = OSTREL_SIDE_NAV(all([](GtkWidget* w) { return OSTREL_IS_SIDE_NAV(w); }).front());
    GtkWidget* row = sideNavRow(nav, 3);
    // The focus is put on the row by hand because emitting the signal, unlike a real click, does
    // not move it.
    ASSERT_TRUE(gtk_widget_grab_focus(row));
    g_signal_emit_by_name(row, "clicked");
    ASSERT_TRUE(Browser::until([&] {
        return session->url() && session->url()->path() == "/community/topics" && !session->loading();
    }));
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(window)), row);
}

TEST_F(Chrome, FindBarShowsNoMatchUntilTheTextChangesAndEscapeReturnsToThePage) {
    auto session = open("/community/discover", 1200);
    // Searched from the page, so Escape goes back there.
    session->web().focus();
    gtk_widget_activate_action(GTK_WIDGET(window), "win.find", nullptr);
    auto entries = all([](GtkWidget* w) { return GTK_IS_SEARCH_ENTRY(w); });
    ASSERT_EQ(entries.size(), 1u);
    GtkWidget* entry = entries[0];
    ASSERT_TRUE(Browser::until([&] { return drawn(entry) && focusIsIn(entry); }))
        << "the find field has no focus";
    // The label is expected in the tree before any search has failed, so its pointer is taken once
    // here and only its visibility is followed below.
    auto noMatch = all([](GtkWidget* w) {
        return GTK_IS_LABEL(w) && g_strcmp0(gtk_label_get_text(GTK_LABEL(w)), "无结果") == 0;
    });
    ASSERT_EQ(noMatch.size(), 1u);

    gtk_editable_set_text(GTK_EDITABLE(entry), "并不存在的词语");
    // The typed text has to reach the session before Enter is simulated; activating earlier could
    // search for the previous, empty text.
    ASSERT_TRUE(Browser::until([&] { return session->searchText() == "并不存在的词语"; }));
    g_signal_emit_by_name(entry, "activate");
    ASSERT_TRUE(Browser::until([&] { return drawn(noMatch[0]); }, 5s)) << "无结果 did not show";

    gtk_editable_set_text(GTK_EDITABLE(entry), "并不存在的词语啊");
    // Changing the text alone must withdraw the message: no new search is activated between the
    // edit and this wait.
    ASSERT_TRUE(Browser::until([&] { return !gtk_widget_get_visible(noMatch[0]); }));
    EXPECT_FALSE(session->noMatch());

    EXPECT_TRUE(session->escape());
    EXPECT_FALSE(session->finding());
    EXPECT_FALSE(drawn(entry));
    ASSERT_TRUE(Browser::until([&] { return focusIsIn(page(*session)); }))
        << "the page did not get the focus back";
}

TEST_F(Chrome, WebViewStaysTheSameWidgetThroughEveryLayout) {
    auto session = open("/community/discover", 1200);
    // The pointers are kept from before the first layout change. Moving the view into another
    // container would change its parent even if the widget itself survived, so both are compared
    // at the end.
    GtkWidget* web = page(*session);
    GtkWidget* parent = gtk_widget_get_parent(web);
    const auto inWindow = [&] { return gtk_widget_get_root(web) == GTK_ROOT(window); };
    resize(1000);
    session->setNarrowSidebar(true);
    settle();
    session->show(Panel::settings);
    settle();
    session->show(std::nullopt);
    session->go(std::string(Destination::operations.path));
    ASSERT_TRUE(Browser::until([&] { return session->operations() && !session->loading(); }));
    resize(1200);
    EXPECT_EQ(page(*session), web);
    EXPECT_EQ(gtk_widget_get_parent(web), parent);
    EXPECT_TRUE(inWindow());
}

} // namespace
} // namespace ostrel::testing
