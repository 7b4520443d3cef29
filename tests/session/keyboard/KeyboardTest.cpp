// The menu's shortcuts as keys really pressed on the display. Key presses reach whichever window has the
// focus, so these tests run alone (see CMakeLists.txt).
#include <cstdlib>
#include <string>

#include <adwaita.h>

#include "Browser.h"
#include "ui/BrowserWindow.h"

namespace ostrel::testing {
namespace {

class Keyboard : public ::testing::Test {
protected:
    void TearDown() override { Browser::shared().closeAll(); }
    Browser& browser = Browser::shared();
};

// Presses keys on the X display the way a user's keyboard does.
void press(const char* keys) {
    std::string command = std::string("xdotool key --clearmodifiers ") + keys;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

GtkWindow* focusOn(const std::shared_ptr<Workspace>& session) {
    auto* window = dynamic_cast<WindowPresenter*>(session->window().get())->gtkWindow();
    gtk_window_present(window);
    Browser::until([&] { return gtk_window_is_active(window); }, std::chrono::seconds(5));
    return window;
}

TEST_F(Keyboard, KeysActOnTheFocusedWindow) {
    auto session = browser.openOnPath("/community/discover");
    focusOn(session);
    press("ctrl+4");
    ASSERT_TRUE(
        Browser::until([&] { return session->url() && session->url()->path() == "/community/topics"; }));
    press("ctrl+k");
    ASSERT_TRUE(Browser::until([&] { return session->panel() == Panel::palette; }));
    press("Escape");
    ASSERT_TRUE(Browser::until([&] { return session->panel() == std::nullopt; }));
    press("ctrl+equal");
    ASSERT_TRUE(Browser::until([&] { return session->zoom() > 1.05; }));
    press("ctrl+0");
    ASSERT_TRUE(Browser::until([&] { return session->zoom() == 1.0; }));
}

TEST_F(Keyboard, SidebarKeyInANarrowWindowTogglesTheDrawerOnly) {
    auto session = browser.openOnPath("/community/discover");
    GtkWindow* window = focusOn(session);
    gtk_window_set_default_size(window, 1000, 700);
    ASSERT_TRUE(Browser::until([&] {
        int width = gtk_widget_get_width(GTK_WIDGET(window));
        return width > 0 && width < 1040;
    }));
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
    ASSERT_TRUE(Browser::until([&] { return ostrel_menu_bar_has_open_menu(bar); }));
    press("Escape");
    ASSERT_TRUE(Browser::until([&] { return !ostrel_menu_bar_is_shown(bar); }, std::chrono::seconds(5)));
    EXPECT_EQ(session->panel(), std::nullopt);
}

TEST_F(Keyboard, WithAnAlertUpOnlyNewWindowAndSettingsAct) {
    auto session = browser.openOnPath("/community/discover");
    focusOn(session);
    session->web().run("window.confirmed = confirm('确定删除草稿？'); return true;", {},
                       WebEngine::World::page, [](std::optional<bool>) {});
    GtkWindow* alert = nullptr;
    ASSERT_TRUE(Browser::until([&] {
        GtkWindow* active = gtk_application_get_active_window(browser.app().application());
        if (active != nullptr && ADW_IS_MESSAGE_DIALOG(active) && gtk_window_is_active(active)) {
            alert = active;
        }
        return alert != nullptr;
    }));
    EXPECT_EQ(browser.app().active(), nullptr);
    press("ctrl+equal");
    press("ctrl+4");
    press("F9");
    for (int i = 0; i < 50; ++i) {
        g_main_context_iteration(nullptr, FALSE);
    }
    EXPECT_EQ(session->zoom(), 1.0);
    EXPECT_EQ(session->url()->path(), "/community/discover");
    EXPECT_FALSE(session->narrowSidebar());
    press("ctrl+n");
    ASSERT_TRUE(Browser::until([&] { return browser.app().sessions().size() == 2; }));
    adw_message_dialog_response(ADW_MESSAGE_DIALOG(alert), "cancel");
    gtk_window_close(alert);
}

} // namespace
} // namespace ostrel::testing
