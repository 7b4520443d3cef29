// Addresses named on the command line: the site's own open in a window, others go to the browser.
#include "Browser.h"

namespace ostrel::testing {
namespace {

TEST(LaunchAddresses, OpenTheSitesPagesInAWindowAndHandOthersToTheBrowser) {
    auto& browser = Browser::shared();
    browser.closeAll();
    const auto page = *Url::parse(browser.site().origin() + "/community/topics");
    const auto foreign = *Url::parse(browser.site().foreignOrigin() + "/foreign");
    browser.app().openAddresses({foreign, page});

    ASSERT_EQ(browser.app().sessions().size(), 1u);
    auto session = browser.app().sessions().begin()->second;
    EXPECT_TRUE(Browser::until([&] { return session->ready() && !session->loading(); }));
    ASSERT_TRUE(session->url());
    EXPECT_EQ(session->url()->str(), page.str());
    EXPECT_EQ(browser.opened(), std::vector<std::string>{foreign.str()});
    browser.closeAll();
}

} // namespace
} // namespace ostrel::testing
