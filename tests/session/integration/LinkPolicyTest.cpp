// The link policy with the real web engine: what a page on the local test site may open, embed and post.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Browser.h"

namespace ostrel::testing {
namespace {

// Compared with the notice character for character by the mail and form tests below, so a change
// to the application's wording has to be repeated here.
constexpr const char* refusedLink = "此链接未在应用内打开";

// A loopback port that nothing listens on (WebKit refuses well-known ports such as 9 without an error).
int closedPort() {
    // Binding a socket without calling listen() and then closing it yields a port number that was
    // free a moment ago, so a connection to it is refused.
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    // The braces zero the whole structure, and port 0 asks the kernel to pick any free port at
    // bind().
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // getsockname() reads this as the buffer's size and overwrites it with the size of the
    // address, which now holds the port the kernel picked.
    socklen_t length = sizeof address;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(socket);
    // The port is stored in network byte order. Port 40000 is the bytes 9C 40, which a
    // little-endian machine would read as 16540 without the conversion.
    return ntohs(address.sin_port);
}

// The tests share one browser and one test site. Windows are closed after each test, but request
// counts carry over, so a test either compares with a count taken earlier or relies on a path that
// no test here fetches.
class LinkPolicy : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so a window left open cannot upset the window counts of the
    // next test.
    void TearDown() override { Browser::shared().closeAll(); }
    Browser& browser = Browser::shared();
};

TEST_F(LinkPolicy, ClickedMailLinkGoesToTheMailProgramWithoutNotice) {
    auto session = browser.openOnPath("/community/discover");
    // The closing "return true" proves that the script ran to its end: a missing element would
    // throw at click() and the result would not be true.
    ASSERT_EQ(Browser::script(*session, "document.getElementById('mail').click(); return true;"), true);
    // The list has to start empty for this test, or an address left by an earlier one would end
    // the wait at once.
    ASSERT_TRUE(Browser::until([&] { return !browser.opened().empty(); }));
    EXPECT_EQ(browser.opened(), std::vector<std::string>{"mailto:hello@ostrel.example"});
    EXPECT_FALSE(session->notice());
}

TEST_F(LinkPolicy, MailLinkActivatedByScriptIsRefusedWithNotice) {
    auto session = browser.openOnPath("/community/discover");
    // Uses the same address as the clicked link but assigns it to location, so the two tests
    // differ just in how the navigation starts.
    ASSERT_EQ(Browser::script(*session, "location.href = document.getElementById('mail').href; return true;"),
              true);
    // ASSERT rather than EXPECT, because the next line dereferences the notice and must not run
    // when there is none.
    ASSERT_TRUE(Browser::until([&] { return session->notice().has_value(); }));
    EXPECT_EQ(*session->notice(), refusedLink);
    EXPECT_TRUE(browser.opened().empty());
}

TEST_F(LinkPolicy, ClickedForeignLinkGoesToTheBrowser) {
    auto session = browser.openOnPath("/community/discover");
    ASSERT_EQ(Browser::script(*session, "document.getElementById('foreign').click(); return true;"), true);
    ASSERT_TRUE(Browser::until([&] { return !browser.opened().empty(); }));
    EXPECT_EQ(browser.opened(), std::vector<std::string>{browser.site().foreignOrigin() + "/foreign"});
    // An absolute zero, not a difference: the address is handed over as text and the engine never
    // fetches it, which also holds for the other tests that use this link.
    EXPECT_EQ(browser.site().requests("/foreign"), 0);
    EXPECT_EQ(session->url()->path(), "/community/discover");
}

TEST_F(LinkPolicy, ForeignPostIsRefusedAndNotHandedOn) {
    auto session = browser.openOnPath("/community/discover");
    // Unlike the clicked foreign link, this navigation carries a form body, which the plain
    // addresses in opened() have no place for.
    ASSERT_EQ(Browser::script(*session, "document.getElementById('foreign-post').submit(); return true;"),
              true);
    ASSERT_TRUE(Browser::until([&] { return session->notice().has_value(); }));
    EXPECT_EQ(*session->notice(), refusedLink);
    EXPECT_TRUE(browser.opened().empty());
    EXPECT_EQ(browser.site().requests("/foreign-post"), 0);
}

TEST_F(LinkPolicy, HttpsFrameLoadsAndHttpFrameIsRefused) {
    // The shared test site counts every test's requests: each test compares with what it found.
    int frames = browser.site().requests("/frame");
    auto session = browser.openOnPath("/community/frames");
    ASSERT_TRUE(Browser::until([&] {
        return Browser::script(*session, "return window.framesLoaded.includes('frame:https');") == true;
    })) << "the https frame did not load";
    // The page's load ends only once every frame has loaded or been refused: a plain frame that got
    // through would have reached its server by then.
    ASSERT_TRUE(Browser::until(
        [&] { return Browser::script(*session, "return document.readyState === 'complete';") == true; }));
    EXPECT_EQ(Browser::script(*session, "return window.framesLoaded.includes('frame:http');"), false);
    EXPECT_EQ(browser.site().requests("http:/frame"), 0);
    // Exactly one more request, so the https frame was fetched once and not loaded again.
    EXPECT_EQ(browser.site().requests("/frame"), frames + 1);
}

TEST_F(LinkPolicy, BlankTargetSiteLinkOpensARegisteredSecondWindow) {
    auto session = browser.openOnPath("/community/discover");
    ASSERT_EQ(browser.app().sessions().size(), 1u);
    ASSERT_EQ(Browser::script(*session, "document.getElementById('blank-site').click(); return true;"), true);
    ASSERT_TRUE(Browser::until([&] { return browser.app().sessions().size() == 2; }));
    std::shared_ptr<Workspace> second;
    // The sessions are keyed by number and the new number is not known here, so the second window
    // is found as the one that is not the first.
    for (auto& [number, other] : browser.app().sessions()) {
        if (other != session) {
            second = other;
        }
    }
    ASSERT_TRUE(second);
    // A window is registered before its page is ready, and its address is dereferenced below, so
    // being in the list is not enough.
    ASSERT_TRUE(Browser::until([&] { return second->ready(); }));
    EXPECT_EQ(second->url()->path(), "/community/topics");
    EXPECT_EQ(session->url()->path(), "/community/discover");
    EXPECT_TRUE(second->window());
}

TEST_F(LinkPolicy, BlankTargetForeignLinkGoesToTheBrowser) {
    auto session = browser.openOnPath("/community/discover");
    ASSERT_EQ(Browser::script(*session, "document.getElementById('blank-foreign').click(); return true;"),
              true);
    ASSERT_TRUE(Browser::until([&] { return !browser.opened().empty(); }));
    EXPECT_EQ(browser.opened(), std::vector<std::string>{browser.site().foreignOrigin() + "/foreign"});
    // A window created for the blank target and left behind would make this 2.
    EXPECT_EQ(browser.app().sessions().size(), 1u);
}

TEST_F(LinkPolicy, UnavailableSiteShowsFailureAndRetryLoadsTheSameAddress) {
    int before = browser.site().requests("/status/503");
    auto session = browser.openOnPath("/community/discover");
    session->open(*Site::online().url("/status/503"));
    // Waits for the load to end as well, so that the retry below starts from a finished one.
    ASSERT_TRUE(Browser::until([&] { return session->failure().has_value() && !session->loading(); }));
    EXPECT_EQ(*session->failure(), "奥屿暂时无法响应，请稍后重试。");
    EXPECT_EQ(browser.site().requests("/status/503"), before + 1);
    session->reload();
    // The first load's failure could satisfy a wait for a failure alone, so the count must move
    // too: from 3 before the test to 4 after the first load and 5 after the retry.
    ASSERT_TRUE(Browser::until(
        [&] { return browser.site().requests("/status/503") == before + 2 && session->failure(); }));
    EXPECT_EQ(*session->failure(), "奥屿暂时无法响应，请稍后重试。");
    EXPECT_EQ(session->retryURL()->path(), "/status/503");
}

TEST_F(LinkPolicy, BusySiteShowsItsOwnSentence) {
    auto session = browser.openOnPath("/community/discover");
    session->open(*Site::online().url("/status/429"));
    ASSERT_TRUE(Browser::until([&] { return session->failure().has_value() && !session->loading(); }));
    EXPECT_EQ(*session->failure(), "访问较多，请稍后再试。");
}

TEST_F(LinkPolicy, ClosedPortShowsTheLoadFailureSentence) {
    // Opened through the engine directly: the session itself only opens site addresses.
    auto session = browser.openOnPath("/community/discover");
    // The connection is refused before any TLS exchange, so certificates play no part in this
    // failure.
    session->web().load(*Url::parse("https://127.0.0.1:" + std::to_string(closedPort()) + "/"));
    ASSERT_TRUE(Browser::until([&] { return session->failure().has_value(); }));
    EXPECT_EQ(*session->failure(), "暂时无法载入此页，请稍后重试。");
}

TEST_F(LinkPolicy, InPageRoutingLoadsNoNewDocument) {
    auto session = browser.openOnPath("/community/discover");
    // A property set on window lasts as long as its document. A full load brings a new window
    // without it, which is how this test and the next tell routing from loading.
    ASSERT_EQ(Browser::script(*session, "window.sameDocument = true; return true;"), true);
    int before = browser.site().requests("/community/topics");
    session->go("/community/topics");
    ASSERT_TRUE(
        Browser::until([&] { return session->url() && session->url()->path() == "/community/topics"; }));
    EXPECT_EQ(Browser::script(*session, "return window.sameDocument === true;"), true);
    EXPECT_EQ(Browser::script(*session, "return document.querySelector('h1').textContent === '社区';"), true);
    // Unchanged although the address and the heading are now those of the other page: the server
    // was not asked for a document.
    EXPECT_EQ(browser.site().requests("/community/topics"), before);
    EXPECT_EQ(session->title(), "社区");
}

TEST_F(LinkPolicy, LeavingTheCommunityIsAFullLoad) {
    auto session = browser.openOnPath("/community/discover");
    ASSERT_EQ(Browser::script(*session, "window.sameDocument = true; return true;"), true);
    int before = browser.site().requests("/pricing");
    session->go("/pricing");
    // Waits for the page to settle and not just for the path, so that the marker is looked up in
    // the new document.
    ASSERT_TRUE(
        Browser::until([&] { return session->url()->path() == "/pricing" && Browser::settled(*session); }));
    // In the new document the marker is undefined, and the comparison turns that into a plain
    // false.
    EXPECT_EQ(Browser::script(*session, "return window.sameDocument === true;"), false);
    EXPECT_EQ(browser.site().requests("/pricing"), before + 1);
}

TEST_F(LinkPolicy, AttachmentIsNotShownAndNotSavedUnasked) {
    auto session = browser.openOnPath("/community/discover");
    int before = browser.site().requests("/files/attachment.txt");
    ASSERT_EQ(Browser::script(*session, "document.getElementById('attachment').click(); return true;"), true);
    // Without this wait the checks below could pass simply because the click had not yet taken
    // effect.
    ASSERT_TRUE(
        Browser::until([&] { return browser.site().requests("/files/attachment.txt") == before + 1; }));
    Browser::until([&] { return Browser::settled(*session); });
    EXPECT_EQ(session->url()->path(), "/community/discover");
    // A response that is not displayed must leave the old page in place without being reported as
    // a failed load.
    EXPECT_FALSE(session->failure());
}

} // namespace
} // namespace ostrel::testing

namespace ostrel::testing {
namespace {

// WebKitGTK turns a same-origin link with a download attribute into a download by itself (its navigation
// request carries no download intent); the page stays and nothing is saved unasked.
TEST_F(LinkPolicy, DownloadAttributeLinkDoesNotReplaceThePage) {
    auto session = browser.openOnPath("/community/discover");
    int before = browser.site().requests("/files/guide.txt");
    ASSERT_EQ(Browser::script(*session, "document.getElementById('download').click(); return true;"), true);
    ASSERT_TRUE(Browser::until([&] { return browser.site().requests("/files/guide.txt") == before + 1; }));
    ASSERT_TRUE(Browser::until([&] { return !session->loading(); }));
    Browser::drain();
    EXPECT_EQ(session->url()->path(), "/community/discover");
    // The address alone would not show that the content stayed, so the heading of the original
    // page is checked too.
    EXPECT_EQ(Browser::script(*session, "return document.querySelector('h1').textContent === '发现';"), true);
}

TEST_F(LinkPolicy, StalledServerTimesOutAfterSixtySeconds) {
    auto session = browser.openOnPath("/community/discover");
    session->open(*Site::online().url("/stall"));
    // The server logs a request once it has answered, which this one never does.
    ASSERT_TRUE(Browser::until([&] { return session->loading(); }));
    // The session's timer runs from the load's start, once that has reached it.
    ASSERT_TRUE(Browser::until([&] { return browser.clock().pending() > 0; }));
    // The clock is moved by hand, so no real minute passes: 59 seconds are still short of the
    // limit, and one more makes 60.
    browser.clock().advance(std::chrono::seconds(59));
    EXPECT_FALSE(session->failure());
    browser.clock().advance(std::chrono::seconds(1));
    // Checked without waiting, so the timeout has to take effect within the advance() call itself.
    EXPECT_EQ(session->failure().value_or(""), "连接超时，请稍后重试。");
    ASSERT_TRUE(Browser::until([&] { return !session->loading(); }));
    // Asked again after the load has ended, because the engine's report of the stopped load must
    // not replace the timeout sentence.
    EXPECT_EQ(session->failure().value_or(""), "连接超时，请稍后重试。");
    // The retry address is the page that stalled, not the one shown before it.
    EXPECT_EQ(session->retryURL()->path(), "/stall");
}

} // namespace
} // namespace ostrel::testing
