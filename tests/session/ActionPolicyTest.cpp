// Every rule of the request policy, as rows of facts.
#include <gtest/gtest.h>

#include "Doubles.h"

namespace ostrel::testing {
namespace {

using Frame = NavigationAction::Frame;
using Type = NavigationAction::Type;

// The notices are compared as whole strings, so a change of wording in the session has to be made
// here too.
constexpr const char* refusedLink = "此链接未在应用内打开";
constexpr const char* refusedDownload = "请通过原网站下载此文件";

// One request and everything it should lead to: the decision, the notice and the address handed
// on. The fields are filled by position, so a new one belongs at the end with a default, or the
// existing rows would shift.
struct ActionRow {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // and underscores, as GoogleTest requires.
    const char* name;
    const char* current; // the page shown in the main frame; "" for none
    const char* target;  // "" for no URL
    Frame frame;
    // MailLinkClicked and MailLinkByScript share one target, but only the first, a link clicked in
    // the main frame, goes out to the desktop.
    Type type;
    const char* method;
    // Tells whether the request itself asks for a download. The decision can be a download without
    // it: BlobMadeBySite has false here and still expects Policy::download.
    bool download;
    Policy expected;
    const char* notice; // "" for none
    // The rows that name an address here expect Policy::cancel as well: the window stays on its
    // page while the desktop takes the link.
    const char* opened; // what went to the desktop's handler; "" for nothing
    // Picks the site the harness is built for, production or staging. A row that sets the referrer
    // has to write this one out too, because the referrer comes after it.
    bool production = true;
    // The request's Referer; none given: the origin of the page shown, "": no Referer.
    const char* referrer = nullptr;
};

const ActionRow actionRows[] = {
    {"NoTarget", "https://ostrel.example/community/discover", "", Frame::main, Type::linkActivated, "GET",
     false, Policy::cancel, "", ""},
    {"SitePage", "https://ostrel.example/community/discover", "https://ostrel.example/community/topics",
     Frame::main, Type::linkActivated, "GET", false, Policy::allow, "", ""},
    {"SitePageFromNowhere", "", "https://ostrel.example/", Frame::main, Type::other, "GET", false,
     Policy::allow, "", ""},
    {"SitePostForm", "https://ostrel.example/community/creator", "https://ostrel.example/api/save",
     Frame::main, Type::formSubmitted, "POST", false, Policy::allow, "", ""},
    {"DownloadFromSite", "https://ostrel.example/downloads", "https://ostrel.example/files/a.zip",
     Frame::main, Type::linkActivated, "GET", true, Policy::download, "", ""},
    {"DownloadFromStaticHost", "https://ostrel.example/downloads", "https://static.ostrel.example/a.zip",
     Frame::main, Type::linkActivated, "GET", true, Policy::download, "", ""},
    {"DownloadOfForeignFile", "https://ostrel.example/downloads", "https://files.example/a.zip", Frame::main,
     Type::linkActivated, "GET", true, Policy::cancel, refusedDownload, ""},
    {"DownloadFromUntrustedPage", "https://accounts.google.com/signin", "https://ostrel.example/files/a.zip",
     Frame::main, Type::linkActivated, "GET", true, Policy::cancel, refusedDownload, ""},
    {"DownloadOnStagingStaticHost", "https://staging.ostrel.example/downloads",
     "https://static.ostrel.example/a.zip", Frame::main, Type::linkActivated, "GET", true, Policy::cancel,
     refusedDownload, "", false},
    {"SignInStartedBySite", "https://ostrel.example/login", "https://accounts.google.com/o/oauth2/auth",
     Frame::main, Type::linkActivated, "GET", false, Policy::allow, "", ""},
    {"GitHubSignInStartedBySite", "https://ostrel.example/login", "https://github.com/login/oauth/authorize",
     Frame::main, Type::linkActivated, "GET", false, Policy::allow, "", ""},
    // The frame that started it is known by its Referer: a foreign frame inside a site page, or an
    // address dropped onto the page, starts no sign-in.
    {"SignInFromForeignFrame", "https://ostrel.example/community/post/a",
     "https://accounts.google.com/signin", Frame::main, Type::linkActivated, "GET", false, Policy::cancel,
     refusedLink, "", true, "https://evil.example/"},
    {"SignInInNewWindowFromForeignFrame", "https://ostrel.example/community/post/a",
     "https://accounts.google.com/signin", Frame::newWindow, Type::linkActivated, "GET", false,
     Policy::cancel, refusedLink, "", true, "https://evil.example/"},
    {"SignInWithoutReferer", "https://ostrel.example/community/post/a", "https://accounts.google.com/signin",
     Frame::main, Type::other, "GET", false, Policy::cancel, refusedLink, "", true, ""},
    {"PaymentFromSignInPage", "https://accounts.google.com/signin", "https://excashier.alipay.com/pay",
     Frame::main, Type::linkActivated, "GET", false, Policy::allow, "", "", true, ""},
    {"SignInMovesWithinItself", "https://accounts.google.com/signin", "https://accounts.google.com/challenge",
     Frame::main, Type::formSubmitted, "POST", false, Policy::allow, "", ""},
    {"PaymentReturnsToSite", "https://excashier.alipay.com/pay", "https://ostrel.example/orders", Frame::main,
     Type::other, "GET", false, Policy::allow, "", ""},
    // Away from the production site nothing is handed to the browser either.
    {"SignInOnStagingIsForeign", "https://staging.ostrel.example/login", "https://accounts.google.com/signin",
     Frame::main, Type::linkActivated, "GET", false, Policy::cancel, refusedLink, "", false},
    {"BlobMadeBySite", "https://ostrel.example/community/creator", "blob:https://ostrel.example/5b1c",
     Frame::main, Type::linkActivated, "GET", false, Policy::download, "", ""},
    {"BlobOfForeignOrigin", "https://ostrel.example/community/creator", "blob:https://evil.example/5b1c",
     Frame::main, Type::linkActivated, "GET", false, Policy::cancel, refusedLink, ""},
    {"MailLinkClicked", "https://ostrel.example/community/discover", "mailto:hello@ostrel.example",
     Frame::main, Type::linkActivated, "GET", false, Policy::cancel, "", "mailto:hello@ostrel.example"},
    {"MailLinkByScript", "https://ostrel.example/community/discover", "mailto:hello@ostrel.example",
     Frame::unknown, Type::other, "GET", false, Policy::cancel, refusedLink, ""},
    {"ForeignLinkClicked", "https://ostrel.example/community/discover", "https://example.org/page",
     Frame::main, Type::linkActivated, "GET", false, Policy::cancel, "", "https://example.org/page"},
    {"ForeignHttpLinkClicked", "https://ostrel.example/community/discover", "http://example.org/page",
     Frame::main, Type::linkActivated, "GET", false, Policy::cancel, "", "http://example.org/page"},
    {"ForeignPostRefused", "https://ostrel.example/community/discover", "https://example.org/collect",
     Frame::main, Type::formSubmitted, "POST", false, Policy::cancel, refusedLink, ""},
    {"ForeignGetFormRefused", "https://ostrel.example/community/discover", "https://example.org/search",
     Frame::main, Type::formSubmitted, "GET", false, Policy::cancel, refusedLink, ""},
    {"ForeignLinkOnSignInPage", "https://accounts.google.com/signin", "https://example.org/help", Frame::main,
     Type::linkActivated, "GET", false, Policy::cancel, refusedLink, ""},
    {"ForeignLinkOnStaging", "https://staging.ostrel.example/community/discover", "https://example.org/page",
     Frame::main, Type::linkActivated, "GET", false, Policy::cancel, refusedLink, "", false},
    {"CustomScheme", "https://ostrel.example/community/discover", "vscode://open", Frame::main,
     Type::linkActivated, "GET", false, Policy::cancel, refusedLink, ""},
    {"AboutBlankSilently", "https://ostrel.example/community/discover", "about:blank", Frame::main,
     Type::other, "GET", false, Policy::cancel, "", ""},
    {"NewWindowToSite", "https://ostrel.example/community/discover",
     "https://ostrel.example/community/topics", Frame::newWindow, Type::linkActivated, "GET", false,
     Policy::allow, "", ""},
    {"NewWindowToForeign", "https://ostrel.example/community/discover", "https://example.org/page",
     Frame::newWindow, Type::linkActivated, "GET", false, Policy::cancel, "", "https://example.org/page"},
    {"SubFrameHttps", "https://ostrel.example/community/post/a", "https://video.example/embed", Frame::sub,
     Type::other, "GET", false, Policy::allow, "", ""},
    {"SubFrameHttp", "https://ostrel.example/community/post/a", "http://video.example/embed", Frame::sub,
     Type::other, "GET", false, Policy::cancel, "", ""},
    {"SubFrameData", "https://ostrel.example/community/post/a", "data:text/html,hi", Frame::sub, Type::other,
     "GET", false, Policy::allow, "", ""},
    {"SubFrameAbout", "https://ostrel.example/community/post/a", "about:srcdoc", Frame::sub, Type::other,
     "GET", false, Policy::allow, "", ""},
    {"SubFrameCustomScheme", "https://ostrel.example/community/post/a", "javascript:alert(1)", Frame::sub,
     Type::other, "GET", false, Policy::cancel, "", ""},
    {"UnnamedFrameHttps", "https://ostrel.example/community/post/a", "https://video.example/embed",
     Frame::unknown, Type::other, "GET", false, Policy::allow, "", ""},
    {"UnnamedFrameBlob", "https://ostrel.example/community/post/a", "blob:https://ostrel.example/1",
     Frame::unknown, Type::other, "GET", false, Policy::allow, "", ""},
    {"UnnamedFrameHttpRefused", "https://ostrel.example/community/post/a", "http://video.example/embed",
     Frame::unknown, Type::other, "GET", false, Policy::cancel, refusedLink, ""},
};

class ActionPolicy : public ::testing::TestWithParam<ActionRow> {};

// Builds a fresh harness for each row, so no notice or opened address carries over from another.
// The page is shown first, because both the source and the referrer are taken from it.
TEST_P(ActionPolicy, DecidesFromFacts) {
    const ActionRow& row = GetParam();
    Harness harness(row.production ? productionSite() : stagingSite());
    // Without a page the engine is left as the harness made it, which is the state
    // SitePageFromNowhere is about.
    if (*row.current != '\0') {
        harness.engine->show(row.current);
    }
    NavigationAction action;
    if (*row.target != '\0') {
        action.target = Url::parse(row.target);
        // Stops at a target that does not parse. Otherwise a mistyped row would be decided as a
        // request without a target, which is cancelled, and could pass for the wrong reason.
        ASSERT_TRUE(action.target) << row.target;
    }
    // In the table the page shown is also the source of the request. A source that differs from it
    // needs a test of its own, as ServicePageLinkedFromForeignSourceIsRefused below.
    action.source = harness.engine->current;
    action.referrer = referrerFor(row.referrer, harness.engine->current);
    action.frame = row.frame;
    action.type = row.type;
    action.method = row.method;
    action.download = row.download;

    // The decision has to be made before the two checks below, which look at what it left behind
    // in the session and the harness.
    EXPECT_EQ(harness.delegate().decideAction(action), row.expected);
    EXPECT_EQ(harness.session->notice().value_or(""), row.notice);
    // Comparing whole lists also catches an address opened twice, or one opened where the row
    // expects nothing.
    std::vector<std::string> opened;
    if (*row.opened != '\0') {
        opened.push_back(row.opened);
    }
    EXPECT_EQ(harness.opened, opened);
}

// Uses the row's name in place of an index, so a case can be picked out as
// Rows/ActionPolicy.DecidesFromFacts/SitePage.
INSTANTIATE_TEST_SUITE_P(Rows, ActionPolicy, ::testing::ValuesIn(actionRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ActionPolicyRules, ServicePageLinkedFromForeignSourceIsRefused) {
    // A sign-in page may be entered only from the site or a service page; the current page vouches for
    // the source only when it is itself trusted.
    Harness harness;
    harness.engine->show("https://ostrel.example/community/discover");
    NavigationAction action;
    action.target = Url::parse("https://accounts.google.com/signin");
    // The page shown is the site's, yet the source is foreign. SignInStartedBySite allows a
    // sign-in from a site page, so here it is the source that turns the answer into a refusal.
    action.source = Url::parse("https://example.org/phish");
    action.type = Type::linkActivated;
    EXPECT_EQ(harness.delegate().decideAction(action), Policy::cancel);
    EXPECT_EQ(harness.session->notice().value_or(""), refusedLink);
    // A refused sign-in is not passed to the desktop's browser either, unlike an ordinary foreign
    // link clicked on the site.
    EXPECT_TRUE(harness.opened.empty());
}

// The same move between site pages is allowed in the SitePage row, so the cancel here comes from
// the session being closed.
TEST(ActionPolicyRules, ClosedSessionDecidesNothing) {
    Harness harness;
    harness.engine->show("https://ostrel.example/community/discover");
    // Taken before close(), which detaches the engine. The pointer stands for a request that
    // reaches the session late.
    auto* delegate = harness.engine->delegate;
    harness.session->close();
    NavigationAction action;
    action.target = Url::parse("https://ostrel.example/community/topics");
    EXPECT_EQ(delegate->decideAction(action), Policy::cancel);
    EXPECT_TRUE(harness.engine->detached);
}

} // namespace
} // namespace ostrel::testing
