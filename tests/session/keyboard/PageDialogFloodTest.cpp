// Pages that open dialog after dialog: the window's own commands still end them, and the third dialog
// offers to block the page.
#include <X11/keysym.h>

#include "Browser.h"
#include "Input.h"
#include "webkit/WebKitView.h"

namespace ostrel::testing {
namespace {

// Started a moment later, so that the script's answer reaches the test before the first alert.
constexpr const char* alertFlood = "setTimeout(() => { for (;;) alert('刷屏'); }, 500); return true;";

class DialogFloodWindow : public ::testing::Test {
protected:
    void TearDown() override { Browser::shared().closeAll(); }

    static AdwMessageDialog* waitForDialog() {
        AdwMessageDialog* dialog = nullptr;
        EXPECT_TRUE(Browser::until([&] { return (dialog = Browser::openQuestion()) != nullptr; }));
        return dialog;
    }

    // The first widget under `widget` that carries the style class `name`.
    static GtkWidget* findWithClass(GtkWidget* widget, const char* name) {
        if (GTK_IS_BUTTON(widget) && gtk_widget_has_css_class(widget, name)) {
            return widget;
        }
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
             child = gtk_widget_get_next_sibling(child)) {
            if (GtkWidget* found = findWithClass(child, name)) {
                return found;
            }
        }
        return nullptr;
    }

    static GtkWindow* windowOf(Workspace& session) {
        return GTK_WINDOW(gtk_widget_get_root(dynamic_cast<WebKitView&>(session.web()).widget()));
    }

    Browser& browser = Browser::shared();
};

TEST_F(DialogFloodWindow, ControlWDuringAnAlertFloodClosesThatWindowOnly) {
    auto other = browser.openOnPath("/community/topics");
    auto session = browser.openOnPath("/community/discover");
    ASSERT_EQ(Browser::script(*session, alertFlood), true);
    AdwMessageDialog* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(dialog))) << "a page dialog leaves every window usable";
    EXPECT_NE(gtk_window_get_group(GTK_WINDOW(dialog)), gtk_window_get_group(windowOf(*other)));
    input::hover(GTK_WIDGET(dialog));
    // The keys go to the window under the pointer (no window manager): once it is active.
    ASSERT_TRUE(Browser::until([&] { return gtk_window_is_active(GTK_WINDOW(dialog)); }));
    input::pressControl(XK_w);
    ASSERT_TRUE(Browser::until([&] { return session->closed(); }));
    EXPECT_FALSE(other->closed());
    EXPECT_EQ(browser.app().sessions().size(), 1u);
}

TEST_F(DialogFloodWindow, CloseButtonDuringAnAlertFloodClosesTheWindow) {
    auto session = browser.openOnPath("/community/discover");
    ASSERT_EQ(Browser::script(*session, alertFlood), true);
    ASSERT_NE(waitForDialog(), nullptr);
    GtkWidget* close = findWithClass(GTK_WIDGET(windowOf(*session)), "close");
    ASSERT_NE(close, nullptr);
    input::click(close, gtk_widget_get_width(close) / 2.0, gtk_widget_get_height(close) / 2.0);
    ASSERT_TRUE(Browser::until([&] { return session->closed(); }));
    EXPECT_TRUE(Browser::until([] { return Browser::openQuestion() == nullptr; }));
}

TEST_F(DialogFloodWindow, ThirdDialogOffersToBlockThePage) {
    auto session = browser.openOnPath("/community/discover");
    ASSERT_EQ(Browser::script(*session,
                              "setTimeout(() => { for (let i = 1; i <= 20; ++i) alert('第' + i + '条');"
                              "window.flooded = true; }, 500); return true;"),
              true);
    for (int shown = 1; shown <= 2; ++shown) {
        AdwMessageDialog* dialog = waitForDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(adw_message_dialog_has_response(dialog, "block")) << shown;
        Browser::choose(dialog, "ok");
        Browser::until([&] { return Browser::openQuestion() != dialog; });
    }
    AdwMessageDialog* third = waitForDialog();
    ASSERT_NE(third, nullptr);
    ASSERT_TRUE(adw_message_dialog_has_response(third, "block"));
    EXPECT_STREQ(adw_message_dialog_get_response_label(third, "block"), "阻止此页面继续弹出对话框");
    Browser::choose(third, "block");
    ASSERT_TRUE(
        Browser::until([&] { return Browser::script(*session, "return window.flooded === true;") == true; }));
    EXPECT_EQ(Browser::openQuestion(), nullptr);
}

// Last in this program: the application is gone afterwards.
TEST_F(DialogFloodWindow, ControlQDuringAnAlertFloodQuits) {
    auto session = browser.openOnPath("/community/discover");
    ASSERT_EQ(Browser::script(*session, alertFlood), true);
    AdwMessageDialog* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    input::hover(GTK_WIDGET(dialog));
    // The keys go to the window under the pointer (no window manager): once it is active.
    ASSERT_TRUE(Browser::until([&] { return gtk_window_is_active(GTK_WINDOW(dialog)); }));
    input::pressControl(XK_q);
    ASSERT_TRUE(Browser::until([&] { return browser.app().sessions().empty(); }));
    EXPECT_TRUE(session->closed());
}

} // namespace
} // namespace ostrel::testing
