// The menu's shortcuts as keys really pressed on the display. Key presses reach whichever window has the
// focus, so these tests run alone (see CMakeLists.txt).
#include <cstdlib>
#include <string>

#include <adwaita.h>

#include "Browser.h"
#include "ui/BrowserWindow.h"
#include "ui/SideNav.h"
#include "ui/WindowView.h"
#include "webkit/WebKitView.h"

namespace ostrel::testing {
namespace {

// The tests share one Browser, so windows left open by one would still take keys or be counted in
// the next; TearDown closes them.
class Keyboard : public ::testing::Test {
protected:
    void TearDown() override { Browser::shared().closeAll(); }
    Browser& browser = Browser::shared();
};

// Presses keys on the X display the way a user's keyboard does.
void press(const char* keys) {
    // The string goes through a shell, and xdotool must be on the PATH. std::system returns once
    // the keys are sent, but the application handles them later in its main loop, so callers wait
    // for an effect with Browser::until. A failed ASSERT_EQ leaves just this function, not the
    // calling test.
    std::string command = std::string("xdotool key --clearmodifiers ") + keys;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

GtkWindow* focusOn(const std::shared_ptr<Workspace>& session) {
    auto* window = dynamic_cast<WindowPresenter*>(session->window().get())->gtkWindow();
    gtk_window_present(window);
    // Presenting is a request to the window manager, and keys pressed before the window is active
    // would go elsewhere.
    Browser::until([&] { return gtk_window_is_active(window); }, std::chrono::seconds(5));
    return window;
}

TEST_F(Keyboard, KeysActOnTheFocusedWindow) {
    auto session = browser.openOnPath("/community/discover");
    focusOn(session);
    // Each key is sent after the effect of the one before has shown, so a late event cannot be
    // taken for the next key's result.
    press("ctrl+4");
    ASSERT_TRUE(
        Browser::until([&] { return session->url() && session->url()->path() == "/community/topics"; }));
    press("ctrl+k");
    ASSERT_TRUE(Browser::until([&] { return session->panel() == Panel::palette; }));
    press("Escape");
    ASSERT_TRUE(Browser::until([&] { return session->panel() == std::nullopt; }));
    press("ctrl+equal");
    // A threshold rather than an exact value leaves the size of the zoom step open; the reset
    // below must give exactly 1.0.
    ASSERT_TRUE(Browser::until([&] { return session->zoom() > 1.05; }));
    press("ctrl+0");
    ASSERT_TRUE(Browser::until([&] { return session->zoom() == 1.0; }));
}

TEST_F(Keyboard, SidebarKeyInANarrowWindowTogglesTheDrawerOnly) {
    auto session = browser.openOnPath("/community/discover");
    GtkWindow* window = focusOn(session);
    // On a window already shown the new size takes effect later, so the wait watches the real
    // width. Zero means no allocation yet; 1000 passes, 1040 would not.
    gtk_window_set_default_size(window, 1000, 700);
    ASSERT_TRUE(Browser::until([&] {
        int width = gtk_widget_get_width(GTK_WIDGET(window));
        return width > 0 && width < 1040;
    }));
    // Emptied just before the key, so that a value found afterwards can come from nothing but F9.
    // The drawer opens while sidebar() stays true and nothing is stored.
    browser.storedSidebar.clear();
    press("F9");
    ASSERT_TRUE(Browser::until([&] { return session->narrowSidebar(); }));
    EXPECT_TRUE(session->sidebar());
    EXPECT_TRUE(browser.storedSidebar.empty());
}

TEST_F(Keyboard, F10ShowsTheMenuBarAndItsMenusClosingHideIt) {
    auto session = browser.openOnPath("/community/discover");
    GtkWindow* window = focusOn(session);
    OstrelMenuBar* bar = ostrel_browser_window_get_menu_bar(OSTREL_BROWSER_WINDOW(window));
    EXPECT_FALSE(ostrel_menu_bar_is_shown(bar));
    press("F10");
    ASSERT_TRUE(Browser::until([&] { return ostrel_menu_bar_is_shown(bar); }));
    // The bar being shown and a menu being open are awaited separately, because Escape is meant to
    // close an open menu, and that closing is what hides the bar again.
    ASSERT_TRUE(Browser::until([&] { return ostrel_menu_bar_has_open_menu(bar); }));
    press("Escape");
    ASSERT_TRUE(Browser::until([&] { return !ostrel_menu_bar_is_shown(bar); }, std::chrono::seconds(5)));
    EXPECT_EQ(session->panel(), std::nullopt);
}

TEST_F(Keyboard, WithAnAlertUpOnlyNewWindowAndSettingsAct) {
    auto session = browser.openOnPath("/community/discover");
    focusOn(session);
    // confirm() holds up the page's script until the alert is answered, so the callback has
    // nothing to check and ignores its result.
    session->web().run("window.confirmed = confirm('确定删除草稿？'); return true;", {},
                       WebEngine::World::page, [](std::optional<bool>) {});
    GtkWindow* alert = nullptr;
    ASSERT_TRUE(Browser::until([&] {
        GtkWindow* active = gtk_application_get_active_window(browser.app().application());
        // The alert counts as up once it is both the application's active window and focused by
        // the display; before that, the keys below could still reach the page's window.
        if (active != nullptr && ADW_IS_MESSAGE_DIALOG(active) && gtk_window_is_active(active)) {
            alert = active;
        }
        return alert != nullptr;
    }));
    EXPECT_EQ(browser.app().active(), nullptr);
    press("ctrl+equal");
    press("ctrl+4");
    press("F9");
    // These keys should change nothing, so there is no condition to wait for. Fifty passes of the
    // main loop give them a chance to act before the checks; FALSE keeps a pass from blocking when
    // nothing is pending.
    for (int i = 0; i < 50; ++i) {
        g_main_context_iteration(nullptr, FALSE);
    }
    EXPECT_EQ(session->zoom(), 1.0);
    EXPECT_EQ(session->url()->path(), "/community/discover");
    EXPECT_FALSE(session->narrowSidebar());
    press("ctrl+n");
    ASSERT_TRUE(Browser::until([&] { return browser.app().sessions().size() == 2; }));
    // Answered through the dialog's response id rather than by a key, since the window just opened
    // may hold the focus by now.
    adw_message_dialog_response(ADW_MESSAGE_DIALOG(alert), "cancel");
    gtk_window_close(alert);
}

// Whether the window's focus widget is `region` or inside it.
bool focusIn(GtkWindow* window, GtkWidget* region) {
    // False also when nothing has the focus, so a negated call alone does not show that another
    // control received it.
    GtkWidget* focus = gtk_window_get_focus(window);
    return focus != nullptr && (focus == region || gtk_widget_is_ancestor(focus, region));
}

GtkWidget* pageOf(Workspace& session) {
    // The reference cast throws on another engine type instead of giving null, which ends the test
    // there.
    return dynamic_cast<WebKitView&>(session.web()).widget();
}

GtkWidget* sideNavOf(GtkWindow* window) {
    GtkWidget* focus = gtk_window_get_focus(window);
    // The search starts at the focus widget itself and goes up through its parents; null means
    // that the focus is outside the side navigation or that there is none.
    return focus != nullptr ? gtk_widget_get_ancestor(focus, OSTREL_TYPE_SIDE_NAV) : nullptr;
}

// Focuses the page's first (or last) link from the page's own script.
void focusLink(Workspace& session, bool last) {
    const std::string which = last ? "links[links.length - 1]" : "links[0]";
    // With three links, `last` picks links[2]. The script compares activeElement afterwards
    // because focus() silently does nothing on an element that cannot take it. On a page without
    // links the index gives undefined and the script throws.
    ASSERT_EQ(Browser::script(session, "const links = document.querySelectorAll('a[href]'); " + which +
                                           ".focus(); return document.activeElement === " + which + ";"),
              true);
}

// The page hands the focus back past its last link and before its first one (WebKit asks the window to move
// it on); the window gives it to its own controls, as a browser does, and takes it back into the page.
TEST_F(Keyboard, TabLeavesThePageAfterItsLastLinkAndShiftTabBeforeItsFirst) {
    auto session = browser.openOnPath("/community/discover");
    auto* window = focusOn(session);
    GtkWidget* page = pageOf(*session);
    GtkWidget* strip = windowTitleStrip(ostrel_browser_window_get_view(OSTREL_BROWSER_WINDOW(window)));
    // GTK's focus must be on the web view first: focusing a link inside the document does not by
    // itself move the window's focus there.
    session->web().focus();
    focusLink(*session, true);
    press("Tab");
    ASSERT_TRUE(Browser::until([&] { return focusIn(window, strip); }))
        << "Tab after the last link did not reach the title strip but "
        << G_OBJECT_TYPE_NAME(gtk_window_get_focus(window));
    press("shift+Tab");
    ASSERT_TRUE(Browser::until([&] { return focusIn(window, page); }))
        << "Shift+Tab went to " << G_OBJECT_TYPE_NAME(gtk_window_get_focus(window));

    // Coming back with Shift+Tab leaves the focus somewhere in the page, so the first link is
    // focused anew to make the next step start from the edge.
    focusLink(*session, false);
    press("shift+Tab");
    ASSERT_TRUE(Browser::until([&] { return !focusIn(window, page); }))
        << "Shift+Tab before the first link stayed in the page";
    // Leaving the page is not enough: the focus must have landed in the side navigation, which the
    // wait above does not tell.
    EXPECT_NE(sideNavOf(window), nullptr)
        << "the control before the page is " << G_OBJECT_TYPE_NAME(gtk_window_get_focus(window));
    press("Tab");
    ASSERT_TRUE(Browser::until([&] { return focusIn(window, page); }))
        << "Tab went to " << G_OBJECT_TYPE_NAME(gtk_window_get_focus(window));
}

// F6 goes round the title strip, the sidebar and the page; Shift+F6 the other way.
TEST_F(Keyboard, F6GoesRoundTheTitleStripTheSidebarAndThePage) {
    auto session = browser.openOnPath("/community/discover");
    auto* window = focusOn(session);
    GtkWidget* page = pageOf(*session);
    GtkWidget* strip = windowTitleStrip(ostrel_browser_window_get_view(OSTREL_BROWSER_WINDOW(window)));
    session->web().focus();
    press("F6");
    ASSERT_TRUE(Browser::until([&] { return focusIn(window, strip); })) << "F6 from the page";
    EXPECT_TRUE(gtk_window_get_focus_visible(window)) << "the focus ring does not show";
    press("F6");
    ASSERT_TRUE(Browser::until([&] { return sideNavOf(window) != nullptr; })) << "F6 from the title strip";
    press("F6");
    // Compares with the web view itself, stricter than focusIn, which would also accept a widget
    // inside it.
    ASSERT_TRUE(Browser::until([&] { return gtk_window_get_focus(window) == page; }))
        << "F6 from the sidebar";
    // Forward the round is page, title strip, sidebar, page; backward from the page the sidebar
    // therefore comes first.
    press("shift+F6");
    ASSERT_TRUE(Browser::until([&] { return sideNavOf(window) != nullptr; })) << "Shift+F6 from the page";
}

// Escape in the palette gives the focus back to the control that opened it, not to the page.
TEST_F(Keyboard, EscapeInThePaletteReturnsTheFocusWhereItWas) {
    auto session = browser.openOnPath("/community/discover");
    auto* window = focusOn(session);
    GtkWidget* strip = windowTitleStrip(ostrel_browser_window_get_view(OSTREL_BROWSER_WINDOW(window)));
    session->web().focus();
    press("F6");
    ASSERT_TRUE(Browser::until([&] { return focusIn(window, strip); }));
    // Taken while the focus is in the title strip, as the exact widget and not just the region, to
    // be compared after the palette closes.
    GtkWidget* before = gtk_window_get_focus(window);
    press("ctrl+k");
    // Waits for the focus to leave the strip as well as for the panel. Otherwise the last check
    // could pass simply because the focus had never moved.
    ASSERT_TRUE(
        Browser::until([&] { return session->panel() == Panel::palette && !focusIn(window, strip); }));
    press("Escape");
    ASSERT_TRUE(Browser::until([&] { return session->panel() == std::nullopt; }));
    // The panel state may change before the focus does, so the return is awaited too.
    EXPECT_TRUE(Browser::until([&] { return gtk_window_get_focus(window) == before; }))
        << "the focus went to " << G_OBJECT_TYPE_NAME(gtk_window_get_focus(window));
}

} // namespace
} // namespace ostrel::testing
