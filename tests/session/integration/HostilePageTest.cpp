// Foreign pages framed inside a site page, and pages that stall, flood or redirect, with the real engine.
#include "Browser.h"

namespace ostrel::testing {
namespace {

using namespace std::chrono_literals;

class HostilePage : public ::testing::Test {
protected:
    void TearDown() override { Browser::shared().closeAll(); }

    // Waits until the framed page of the open site page has reported `text`.
    bool reported(Workspace& session, const std::string& text) {
        return Browser::until([&] {
            return Browser::script(session, "return window.framesLoaded.includes(" + quoted(text) + ");") ==
                   true;
        });
    }
    static std::string quoted(const std::string& text) { return "'" + text + "'"; }

    Browser& browser = Browser::shared();
};

TEST_F(HostilePage, JavascriptChildOfAForeignFramePromptsNothing) {
    auto session = browser.openOnPath("/embed/js-prompt");
    ASSERT_TRUE(reported(*session, "prompt:null")) << "the prompt did not answer as dismissed";
    EXPECT_EQ(Browser::openQuestion(), nullptr);
}

TEST_F(HostilePage, JavascriptChildOfAForeignFrameCannotFloodAlerts) {
    auto session = browser.openOnPath("/embed/js-alert-flood");
    ASSERT_TRUE(reported(*session, "flood:done"));
    EXPECT_EQ(Browser::openQuestion(), nullptr);
}

TEST_F(HostilePage, ForeignFrameCannotRestoreItsDialogs) {
    auto session = browser.openOnPath("/embed/restore");
    ASSERT_TRUE(reported(*session, "restore:undefined:false"));
    EXPECT_EQ(Browser::openQuestion(), nullptr);
}

TEST_F(HostilePage, ForeignFramePrintShowsNothingWhileTheSitePagePrints) {
    auto session = browser.openOnPath("/embed/print");
    auto* view = dynamic_cast<WebKitView*>(&session->web());
    ASSERT_NE(view, nullptr);
    int printed = 0;
    // Counted and stopped before the print dialog would appear.
    gulong handler = g_signal_connect(view->view(), "print",
                                      G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation*, gpointer data) {
                                          ++*static_cast<int*>(data);
                                          return TRUE;
                                      }),
                                      &printed);
    ASSERT_TRUE(reported(*session, "print:done"));
    EXPECT_EQ(printed, 0);
    ASSERT_EQ(Browser::script(*session, "window.print(); return true;"), true);
    EXPECT_TRUE(Browser::until([&] { return printed == 1; }));
    g_signal_handler_disconnect(view->view(), handler);
}

} // namespace
} // namespace ostrel::testing
