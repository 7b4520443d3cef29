// Main-frame documents that the link policy would have refused: the window leaves them at once, so no
// page outside the site is left to open dialogs or file choosers.
#include "Browser.h"

namespace ostrel::testing {
namespace {

class PageDialog : public ::testing::Test {
protected:
    void TearDown() override { Browser::shared().closeAll(); }
    Browser& browser = Browser::shared();
};

TEST_F(PageDialog, BlankPageFromAScriptIsLeftAtOnceWithoutNotice) {
    auto session = browser.openOnPath("/community/discover");
    ASSERT_EQ(Browser::script(*session, "window.before = true; location.assign('about:blank'); return true;"),
              true);
    ASSERT_TRUE(Browser::until([&] {
        return session->url() && session->url()->path() == "/community/discover" &&
               Browser::settled(*session) &&
               Browser::script(*session, "return document.querySelector('h1') !== null;") == true;
    }));
    EXPECT_FALSE(session->notice());
    EXPECT_EQ(session->title(), "发现");
}

} // namespace
} // namespace ostrel::testing
