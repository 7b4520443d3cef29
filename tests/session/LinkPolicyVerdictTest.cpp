// The link policy on its own: facts in, a verdict with what the user is told out, no session needed.
#include <gtest/gtest.h>

#include "Doubles.h"
#include "session/LinkPolicy.h"

namespace ostrel::testing {
namespace {

using Frame = NavigationAction::Frame;
using Type = NavigationAction::Type;
using Verdict = LinkPolicy::Verdict;

// Feeds hand-built navigation facts to a LinkPolicy and compares whole verdicts, so an unexpected
// notice, failure text or external address fails a test as much as a wrong decision does. The
// helpers turn literal addresses into the facts of an ordinary link click. Most checks are
// independent of each other, but a window request that is loaded in place leaves a one-time
// permission in the policy, which the next matching response uses up.
Url url(const char* text) {
    return *Url::parse(text);
}

NavigationAction click(const char* target, const char* page, Frame frame = Frame::main) {
    return {.target = url(target),
            .source = url(page),
            .referrer = originOf(url(page)),
            .frame = frame,
            .type = Type::linkActivated,
            .method = "GET",
            .download = false};
}

TEST(LinkPolicyVerdict, EachVerdictSaysWhatTheWindowDoesAndTells) {
    LinkPolicy policy(productionSite());
    // Both addresses are the same, which describes a settled page with no load under way.
    const LinkPolicy::Page discover{.shown = url("https://ostrel.example/community/discover"),
                                    .committed = url("https://ostrel.example/community/discover")};
    struct Row {
        const char* name;
        NavigationAction action;
        Verdict expected;
    };
    // Fields a row leaves out keep their defaults and are compared too, so the first row also
    // requires that nothing is told or opened.
    const Row rows[] = {
        {"site page",
         click("https://ostrel.example/community/topics", "https://ostrel.example/community/discover"),
         {.policy = Policy::allow}},
        {"foreign link goes to the browser",
         click("https://example.com/", "https://ostrel.example/community/discover"),
         {.policy = Policy::cancel, .external = url("https://example.com/")}},
        {"a new window's foreign link goes to the browser too",
         click("https://example.com/", "https://ostrel.example/community/discover", Frame::newWindow),
         {.policy = Policy::cancel, .external = url("https://example.com/")}},
        {"unknown scheme",
         click("ftp://files.example/a", "https://ostrel.example/community/discover"),
         {.policy = Policy::cancel, .notice = LinkPolicy::refusedLink}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(policy.action(row.action, discover), row.expected) << row.name;
    }

    NavigationAction download = click("https://files.example/a.zip", "https://ostrel.example/downloads");
    download.download = true;
    EXPECT_EQ(policy.action(download, discover),
              (Verdict{.policy = Policy::cancel, .notice = LinkPolicy::refusedDownload}));

    NavigationResponse failing;
    failing.url = url("https://ostrel.example/community/discover");
    // The address is the site's own page, so the status is what turns this response into a
    // failure, with a message in place of a notice.
    failing.status = 503;
    EXPECT_EQ(policy.response(failing, discover),
              (Verdict{.policy = Policy::cancel, .failure = "奥屿暂时无法响应，请稍后重试。"}));
}

TEST(LinkPolicyVerdict, ASignInPageTheWindowLoadsForItsPageIsLetThroughOnce) {
    LinkPolicy policy(productionSite());
    const LinkPolicy::Page login{.shown = url("https://ostrel.example/login"),
                                 .committed = url("https://ostrel.example/login")};
    NavigationAction request =
        click("https://accounts.google.com/signin", "https://ostrel.example/login", Frame::newWindow);
    // This call has to come first: it records the permission that the response below relies on.
    EXPECT_EQ(policy.window(request, login), LinkPolicy::WindowRequest::loadHere);
    NavigationResponse response;
    response.url = url("https://accounts.google.com/signin");
    EXPECT_EQ(policy.response(response, login).policy, Policy::allow);
    // The same response again, with nothing changed but the permission now spent, is cancelled as
    // a refused link.
    EXPECT_EQ(policy.response(response, login),
              (Verdict{.policy = Policy::cancel, .notice = LinkPolicy::refusedLink}))
        << "only the one response the window asked for";

    // A site page asked for from the same login page gets a real window instead of loading in
    // place.
    EXPECT_EQ(policy.window(click("https://ostrel.example/community/topics", "https://ostrel.example/login"),
                            login),
              LinkPolicy::WindowRequest::openWindow);
}

} // namespace
} // namespace ostrel::testing
