// Page dialogs that the session refuses at once: the page gets the dismissed answer and goes on.
#include "Browser.h"

namespace ostrel::testing {
namespace {

class PageDialog : public ::testing::Test {
protected:
    void TearDown() override { Browser::shared().closeAll(); }
    Browser& browser = Browser::shared();
};

TEST_F(PageDialog, PageOutsideTheSiteGetsDismissedAnswersAtOnce) {
    auto session = browser.openOnPath("/community/discover");
    ASSERT_EQ(Browser::script(*session, "location.href = 'about:blank'; return true;"), true);
    ASSERT_TRUE(Browser::until([&] { return session->url() && session->url()->str() == "about:blank"; }));
    EXPECT_EQ(Browser::script(*session, "return alert('外部的提醒') === undefined;"), true);
    EXPECT_EQ(Browser::script(*session, "return confirm('外部的确认') === false;"), true);
    EXPECT_EQ(Browser::script(*session, "return prompt('外部的输入', '默认') === null;"), true);
    ASSERT_EQ(Browser::script(*session, "const input = document.createElement('input');"
                                        "input.type = 'file';"
                                        "input.onchange = () => { window.chosen = true; };"
                                        "document.body.appendChild(input);"
                                        "input.click();"
                                        "return true;"),
              true);
    EXPECT_EQ(Browser::script(*session, "return window.chosen === undefined;"), true);
}

} // namespace
} // namespace ostrel::testing
