// Find in page with the real engine: each answer belongs to the search that asked for it.
#include "Browser.h"

namespace ostrel::testing {
namespace {

class FindResult : public ::testing::Test {
protected:
    void TearDown() override { Browser::shared().closeAll(); }
    Browser& browser = Browser::shared();
};

TEST_F(FindResult, AnswerOfASupersededSearchIsNotTakenForTheNewOne) {
    auto session = browser.openOnPath("/community/discover");
    session->beginFind();
    // The second search starts before the engine has answered the first, which finds its text.
    session->setSearchText("精选");
    session->find(false);
    session->setSearchText("并不存在的词语");
    session->find(false);
    ASSERT_TRUE(Browser::until([&] { return session->noMatch(); }, std::chrono::seconds(5)))
        << "the first search's match was taken as the second's";
    // A script's answer comes after every answer the page gave before it, the first search's among them.
    EXPECT_EQ(Browser::script(*session, "return true;"), true);
    Browser::drain();
    EXPECT_TRUE(session->noMatch());
}

} // namespace
} // namespace ostrel::testing
