// The response policy, load events and failure texts.
#include <gtest/gtest.h>

#include "Doubles.h"

namespace ostrel::testing {
namespace {

// The facts of one response and what must follow. An empty `url` means a response without an
// address, and a `status` of 0 one that did not come over HTTP.
struct ResponseRow {
    const char* name;
    const char* url;
    bool mainFrame;
    bool displayable;
    int status;
    const char* disposition;
    Policy expected;
    const char* failure; // "" for none
    // The request's Referer; none given: the origin of the page shown, "": no Referer.
    const char* referrer = nullptr;
};

// The page shown is the discover page in all rows. For main-frame pages of the site and its
// services, 500 to 599 and 429 are cancelled with a sentence, while 404 and 600 are shown as they
// are. "Attachment; filename=a.pdf" counts as an attachment, so the match ignores case and the
// parameters. A blob address is judged by the origin inside it.
const ResponseRow responseRows[] = {
    {"NoUrl", "", true, true, 200, "", Policy::cancel, ""},
    {"SitePage", "https://ostrel.example/community/discover", true, true, 200, "", Policy::allow, ""},
    {"ServicePage", "https://accounts.google.com/signin", true, true, 200, "", Policy::allow, ""},
    // A foreign frame assigning the main frame, or a dropped address, starts no sign-in.
    {"ServicePageFromForeignFrame", "https://accounts.google.com/signin", true, true, 200, "", Policy::cancel,
     "", "https://evil.example/"},
    {"ServicePageDropped", "https://accounts.google.com/signin", true, true, 200, "", Policy::cancel, "", ""},
    {"ServicePageInForeignSubFrame", "https://accounts.google.com/signin", false, true, 200, "",
     Policy::allow, "", "https://evil.example/"},
    {"SiteUnavailable", "https://ostrel.example/community/discover", true, true, 503, "", Policy::cancel,
     "奥屿暂时无法响应，请稍后重试。"},
    {"SiteServerError", "https://ostrel.example/", true, true, 500, "", Policy::cancel,
     "奥屿暂时无法响应，请稍后重试。"},
    {"SiteLastServerError", "https://ostrel.example/", true, true, 599, "", Policy::cancel,
     "奥屿暂时无法响应，请稍后重试。"},
    {"ServiceUnavailable", "https://excashier.alipay.com/pay", true, true, 502, "", Policy::cancel,
     "奥屿暂时无法响应，请稍后重试。"},
    {"SiteTooManyRequests", "https://ostrel.example/community/discover", true, true, 429, "", Policy::cancel,
     "访问较多，请稍后再试。"},
    {"SiteNotFoundIsShown", "https://ostrel.example/missing", true, true, 404, "", Policy::allow, ""},
    {"SiteStatus600IsShown", "https://ostrel.example/odd", true, true, 600, "", Policy::allow, ""},
    {"ForeignMainFrame", "https://example.org/", true, true, 200, "", Policy::cancel, ""},
    {"ForeignSubFrame", "https://example.org/embed", false, true, 200, "", Policy::allow, ""},
    {"ForeignSubFrameError", "https://example.org/embed", false, true, 503, "", Policy::allow, ""},
    {"SiteAttachment", "https://ostrel.example/files/a.pdf", true, true, 200, "Attachment; filename=a.pdf",
     Policy::download, ""},
    {"StaticHostAttachment", "https://static.ostrel.example/a.pdf", true, true, 200, "attachment",
     Policy::download, ""},
    {"ForeignAttachment", "https://example.org/a.pdf", false, true, 200, "attachment", Policy::cancel, ""},
    {"InlineDispositionIsShown", "https://ostrel.example/files/a.pdf", true, true, 200, "inline",
     Policy::allow, ""},
    {"UndisplayableFromSite", "https://ostrel.example/files/a.zip", true, false, 200, "", Policy::download,
     ""},
    {"UndisplayableForeign", "https://example.org/a.zip", true, false, 200, "", Policy::cancel, ""},
    {"UndisplayableBlobOfSite", "blob:https://ostrel.example/3f", true, false, 0, "", Policy::download, ""},
    // Files are saved for site pages only, and a foreign frame does not replace the site page above it.
    {"SiteAttachmentInSiteFrame", "https://ostrel.example/files/a.pdf", false, true, 200, "attachment",
     Policy::download, ""},
    {"SiteAttachmentInForeignFrame", "https://ostrel.example/files/a.pdf", false, true, 200, "attachment",
     Policy::cancel, "", "https://evil.example/"},
    {"SiteAttachmentInFrameWithoutReferer", "https://ostrel.example/files/a.pdf", false, true, 200,
     "attachment", Policy::cancel, "", ""},
    {"UndisplayableInForeignFrame", "https://static.ostrel.example/a.zip", false, false, 200, "",
     Policy::cancel, "", "https://evil.example/"},
    {"SiteAttachmentForTopFromForeignFrame", "https://ostrel.example/files/a.pdf", true, true, 200,
     "attachment", Policy::cancel, "", "https://evil.example/"},
    {"SiteAttachmentFromSignInPage", "https://ostrel.example/files/a.pdf", true, true, 200, "attachment",
     Policy::download, "", "https://accounts.google.com/"},
    {"DroppedSiteAttachment", "https://ostrel.example/files/a.pdf", true, true, 200, "attachment",
     Policy::download, "", ""},
    {"SitePageForTopFromForeignFrame", "https://ostrel.example/community/topics", true, true, 200, "",
     Policy::cancel, "", "https://evil.example/"},
    {"SitePageBackFromSignIn", "https://ostrel.example/community/topics", true, true, 200, "", Policy::allow,
     "", "https://accounts.google.com/"},
    {"DroppedSitePage", "https://ostrel.example/community/topics", true, true, 200, "", Policy::allow, "",
     ""},
};

class ResponsePolicy : public ::testing::TestWithParam<ResponseRow> {};

TEST_P(ResponsePolicy, DecidesFromFacts) {
    const ResponseRow& row = GetParam();
    Harness harness;
    // Must come before the referrer is built, because a row without one takes the origin of this
    // page.
    harness.engine->show("https://ostrel.example/community/discover");
    NavigationResponse response;
    // An empty address leaves `response.url` unset, which is the case the NoUrl row is about; it
    // is not parsed as an empty string.
    if (*row.url != '\0') {
        response.url = Url::parse(row.url);
    }
    response.mainFrame = row.mainFrame;
    response.displayable = row.displayable;
    response.status = row.status;
    // Status 0 marks a response without HTTP, such as the blob row, so no status rule may apply to
    // it.
    response.http = row.status != 0;
    response.contentDisposition = row.disposition;
    response.referrer = referrerFor(row.referrer, harness.engine->current);
    // The decision comes first because it is also what sets the failure read on the next line.
    // Rows with an empty sentence prove that a plain refusal leaves the page uncovered.
    EXPECT_EQ(harness.delegate().decideResponse(response), row.expected);
    EXPECT_EQ(harness.session->failure().value_or(""), row.failure);
}

// Rows run as separate tests named after `name`, so names must be unique and made of letters,
// digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Rows, ResponsePolicy, ::testing::ValuesIn(responseRows),
                         [](const auto& info) { return std::string(info.param.name); });

// An error as the engine reports it, by domain and number. Neither is enough alone, since each
// domain has its own numbering.
struct ErrorRow {
    const char* name;
    const char* domain;
    int code;
    const char* failure; // "" when the error is not shown
};

// The first four rows are endings that are no fault of the page, so nothing is shown. The others
// fall into three sentences: a lost connection, a timeout and a general one. An unknown host gets
// the general sentence, while a name service that cannot be reached counts as a lost connection.
const ErrorRow errorRows[] = {
    {"Cancelled", "WebKitNetworkError", 302, ""},
    {"IoCancelled", "g-io-error-quark", 19, ""},
    {"PolicyChange", "WebKitPolicyError", 102, ""},
    {"PluginHandles", "WebKitMediaError", 204, ""},
    {"CannotShowUri", "WebKitPolicyError", 101, "暂时无法载入此页，请稍后重试。"},
    {"ConnectionRefused", "g-io-error-quark", 39, "暂时无法载入此页，请稍后重试。"},
    {"UnknownHost", "g-resolver-error-quark", 0, "暂时无法载入此页，请稍后重试。"},
    {"NoNameService", "g-resolver-error-quark", 1, "网络连接已断开，请检查网络后重试。"},
    {"NetworkUnreachable", "g-io-error-quark", 38, "网络连接已断开，请检查网络后重试。"},
    {"HostUnreachable", "g-io-error-quark", 37, "网络连接已断开，请检查网络后重试。"},
    {"ConnectionClosed", "g-io-error-quark", 44, "网络连接已断开，请检查网络后重试。"},
    {"TimedOut", "g-io-error-quark", 24, "连接超时，请稍后重试。"},
    {"TlsFailure", "g-tls-error-quark", 3, "暂时无法载入此页，请稍后重试。"},
    {"Transport", "WebKitNetworkError", 300, "暂时无法载入此页，请稍后重试。"},
};

class LoadFailure : public ::testing::TestWithParam<ErrorRow> {};

TEST_P(LoadFailure, ShowsItsSentence) {
    const ErrorRow& row = GetParam();
    Harness harness;
    harness.engine->show("https://ostrel.example/community/discover");
    // The failing address differs from the page shown, so the retry address below tells which of
    // the two was kept.
    harness.delegate().failed(
        {LoadError::classify(row.domain, row.code), Url::parse("https://ostrel.example/help")});
    EXPECT_EQ(harness.session->failure().value_or(""), row.failure);
    // Only a shown failure moves the retry address.
    EXPECT_EQ(harness.session->retryURL()->str(), *row.failure == '\0'
                                                      ? "https://ostrel.example/community/discover"
                                                      : "https://ostrel.example/help");
}

INSTANTIATE_TEST_SUITE_P(Rows, LoadFailure, ::testing::ValuesIn(errorRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoadEvents, FailureOfForeignAddressKeepsRetryAddress) {
    Harness harness;
    harness.engine->show("https://ostrel.example/community/discover");
    // The failure is of a kind that is shown, so it is the foreign address alone that keeps the
    // retry address on the site page.
    harness.delegate().failed({LoadError::Kind::other, Url::parse("https://example.org/")});
    EXPECT_EQ(harness.session->retryURL()->str(), "https://ostrel.example/community/discover");
}

TEST(LoadEvents, StartClearsFailureAndFinishMakesReady) {
    Harness harness;
    // A failure without an address is enough to have something for the start to clear.
    harness.delegate().failed({LoadError::Kind::other, std::nullopt});
    harness.delegate().started();
    EXPECT_FALSE(harness.session->failure());
    EXPECT_EQ(harness.session->progress(), 0);
    // Starting a load takes readiness away until the load finishes, even though the failure is
    // gone at once.
    EXPECT_FALSE(harness.session->ready());
    harness.delegate().finished();
    EXPECT_TRUE(harness.session->ready());
}

TEST(LoadEvents, CommitResetsPageReportedState) {
    Harness harness;
    harness.session->setUnsaved(true);
    harness.session->setGallery(true);
    harness.session->setShowsOperationsEntry(true);
    // Stands for a view hidden earlier, as the signed-out reset leaves it; the commit has to show
    // it again.
    harness.engine->visible = false;
    harness.delegate().committed();
    EXPECT_FALSE(harness.session->unsaved());
    EXPECT_FALSE(harness.session->gallery());
    EXPECT_FALSE(harness.session->showsOperationsEntry());
    EXPECT_TRUE(harness.engine->visible);
    // The gallery set above had switched swiping off, so clearing the gallery has to switch it on
    // again.
    EXPECT_TRUE(harness.engine->swipe);
}

// Documents without a response reach the main frame undecided; what the rules refuse is left at once.
TEST(LoadEvents, RefusedCommittedDocumentIsLeftAtOnce) {
    // `back` says whether there is a page to go back to; `backs` and `loads` are the two ways of
    // leaving, and a row expects at most one of them.
    struct Row {
        const char* address;
        bool back;
        int backs;
        std::vector<std::string> loads;
        const char* notice;
    };
    // A blank document is left without a word, while data: and foreign blob: documents also give a
    // notice. With no page to go back to, the discover page is loaded instead. The last two rows
    // are allowed addresses and stay, with neither step taken.
    const Row rows[] = {
        {"about:blank", true, 1, {}, ""},
        {"about:blank", false, 0, {"https://ostrel.example/community/discover"}, ""},
        {"data:text/html,x", true, 1, {}, "此链接未在应用内打开"},
        {"blob:https://example.org/1b2c", true, 1, {}, "此链接未在应用内打开"},
        {"https://ostrel.example/community/ai", true, 0, {}, ""},
        {"https://accounts.google.com/signin", true, 0, {}, ""},
    };
    for (const Row& row : rows) {
        Harness harness;
        // The history and the address must be set before the commit, which judges the document and
        // leaves it within the call.
        harness.engine->back = row.back;
        harness.engine->current = Url::parse(row.address);
        harness.delegate().committed();
        EXPECT_EQ(harness.engine->backs, row.backs) << row.address;
        EXPECT_EQ(harness.engine->loads, row.loads) << row.address;
        EXPECT_EQ(harness.session->notice().value_or(""), row.notice) << row.address;
    }
}

TEST(LoadEvents, ContentProcessEndShowsItsSentence) {
    Harness harness;
    harness.delegate().terminated();
    // The end of the content process comes without a load error, so it needs a sentence of its
    // own.
    EXPECT_EQ(harness.session->failure().value_or(""), "此页面已停止响应，请重新载入。");
}

// WebKit ends the web process of a page that redirects into the file system before any decision is
// asked; retrying must not load that page again.
TEST(LoadEvents, RetryAfterTheProcessEndsAvoidsThePageThatEndedIt) {
    Harness harness;
    auto& engine = *harness.engine;
    // Opens an address and brings its load as far as being shown, but not finished. Whether the
    // page ended while loading or after it depends on the caller sending `finished` afterwards.
    auto visit = [&](const std::string& address) {
        harness.session->open(*Url::parse(address));
        harness.delegate().started();
        engine.show(address);
    };
    // Ends the process, checks the sentence, retries and returns the address that the retry asked
    // the engine to load.
    auto retried = [&] {
        harness.delegate().terminated();
        EXPECT_EQ(harness.session->failure().value_or(""), "此页面已停止响应，请重新载入。");
        harness.session->reload();
        return engine.loads.back();
    };
    visit("https://ostrel.example/community/topics");
    harness.delegate().finished();
    // Ended while loading: back to the page that loaded last.
    visit("https://ostrel.example/to-file");
    // The load of "/to-file" never finished, so it is not the last page that loaded;
    // "/community/topics" is.
    EXPECT_EQ(retried(), "https://ostrel.example/community/topics");
    // The retry just recorded is now played out: the page is shown and finishes, which makes it
    // the last loaded page again.
    engine.show("https://ostrel.example/community/topics");
    harness.delegate().finished();
    // Ended after it loaded: the page itself, once; when it ends again, the discover page.
    EXPECT_EQ(retried(), "https://ostrel.example/community/topics");
    // The retried page loads completely and its process ends once more. Its single retry is spent,
    // so the next one goes elsewhere and the two cannot follow each other endlessly.
    harness.delegate().started();
    harness.delegate().finished();
    EXPECT_EQ(retried(), "https://ostrel.example/community/discover");
}

TEST(LoadEvents, ServerThatNeverAnswersTimesOutAfterSixtySeconds) {
    Harness harness;
    harness.delegate().started();
    // One millisecond short of the limit nothing may happen; the next step supplies it and reaches
    // exactly 60000.
    harness.scheduler->advance(std::chrono::milliseconds(59999));
    EXPECT_FALSE(harness.session->failure());
    harness.scheduler->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(harness.session->failure().value_or(""), "连接超时，请稍后重试。");
    // The timeout also stops the engine's load, so a late answer does not arrive under the
    // failure.
    EXPECT_EQ(harness.engine->stops, 1);
}

TEST(LoadEvents, CommittedLoadTimesOutOnlyWhenItFallsSilent) {
    Harness harness;
    harness.delegate().started();
    harness.delegate().committed();
    harness.delegate().finished();
    // Twice the limit passes after a finished load, which shows that finishing ends the watch.
    harness.scheduler->advance(std::chrono::milliseconds(120000));
    EXPECT_FALSE(harness.session->failure());
    EXPECT_EQ(harness.engine->stops, 0);

    harness.delegate().started();
    harness.delegate().committed();
    harness.scheduler->advance(std::chrono::milliseconds(59999));
    // Progress starts the minute anew. At the next check 119998 milliseconds have passed since the
    // commit but 59999 since the progress, so there is no failure; one more millisecond completes
    // the silent minute.
    harness.delegate().progressed(0.5);
    harness.scheduler->advance(std::chrono::milliseconds(59999));
    EXPECT_FALSE(harness.session->failure());
    harness.scheduler->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(harness.session->failure().value_or(""), "连接超时，请稍后重试。");
    EXPECT_EQ(harness.engine->stops, 1);
}

TEST(LoadEvents, StalledSubresourcesEndTheLoadAsFinished) {
    Harness harness;
    harness.delegate().started();
    harness.delegate().committed();
    // From here on the document itself is complete, so a silent minute no longer means a failed
    // page.
    harness.delegate().documentLoaded();
    harness.scheduler->advance(std::chrono::milliseconds(60000));
    // The load is stopped as in a timeout, but it ends as ready and without a failure, leaving the
    // document in view.
    EXPECT_EQ(harness.engine->stops, 1);
    EXPECT_FALSE(harness.session->failure());
    EXPECT_TRUE(harness.session->ready());
}

// A load that becomes a download, or whose response is refused, ends with an error that is not shown;
// the page is not waiting for anything, so no timeout cover may follow a minute later.
TEST(LoadEvents, LoadEndedByPolicyDoesNotTimeOut) {
    // Both kinds are errors that are not shown, so the session cannot rely on a visible failure to
    // learn that the load is over.
    for (auto kind : {LoadError::Kind::policyInterrupted, LoadError::Kind::pluginHandled}) {
        Harness harness;
        harness.engine->show("https://ostrel.example/downloads");
        harness.delegate().started();
        NavigationResponse response;
        response.url = Url::parse("https://ostrel.example/files/a.zip");
        response.contentDisposition = "attachment";
        // The decision alone does not end the load; the error that follows it does.
        EXPECT_EQ(harness.delegate().decideResponse(response), Policy::download);
        harness.delegate().failed({kind, response.url});
        // Twice the limit, so a watch still running from `started` would have fired.
        harness.scheduler->advance(std::chrono::milliseconds(120000));
        EXPECT_FALSE(harness.session->failure());
        EXPECT_EQ(harness.engine->stops, 0);
    }
}

// A request for a new window and its outcome: another window, a load in the present view, or
// neither. An empty `current` means that no page is shown.
struct WindowRow {
    const char* name;
    const char* current;
    const char* target;
    const char* newWindow; // "" for none
    const char* loaded;    // loaded in this view; "" for none
    // The request's Referer; none given: the origin of the page shown.
    const char* referrer = nullptr;
};

// A site page asked for by a site page gets a window. A sign-in page is loaded in the present view
// instead, unless the referrer is a foreign frame. Foreign targets, and requests from a sign-in
// page or without a page, have no effect.
const WindowRow windowRows[] = {
    {"SiteLink", "https://ostrel.example/community/discover", "https://ostrel.example/community/topics",
     "https://ostrel.example/community/topics", ""},
    {"ServicePageInThisView", "https://ostrel.example/login", "https://accounts.google.com/signin", "",
     "https://accounts.google.com/signin"},
    {"ServicePageFromForeignFrame", "https://ostrel.example/login", "https://accounts.google.com/signin", "",
     "", "https://evil.example/"},
    {"ForeignPage", "https://ostrel.example/community/discover", "https://example.org/", "", ""},
    {"FromServicePage", "https://accounts.google.com/signin", "https://ostrel.example/", "", ""},
    {"NoCurrentPage", "", "https://ostrel.example/", "", ""},
};

class NewWindow : public ::testing::TestWithParam<WindowRow> {};

TEST_P(NewWindow, OpensOnlySitePagesFromSitePages) {
    const WindowRow& row = GetParam();
    Harness harness;
    // Without a page the engine keeps its initial state, and both the source and the default
    // referrer are then taken from that.
    if (*row.current != '\0') {
        harness.engine->show(row.current);
    }
    NavigationAction action;
    action.target = Url::parse(row.target);
    // The source is the page shown, while the referrer may name another origin: this is how a row
    // describes a foreign frame within a site page.
    action.source = harness.engine->current;
    action.referrer = referrerFor(row.referrer, harness.engine->current);
    action.frame = NavigationAction::Frame::newWindow;
    action.type = NavigationAction::Type::linkActivated;
    // The request returns no verdict, so its outcome is read from the windows and loads recorded
    // by the harness.
    harness.delegate().requestedWindow(action);
    // Expectations are built as whole lists, so comparing them also catches a surplus window or
    // load, and an empty list demands that nothing happened.
    std::vector<std::string> windows;
    if (*row.newWindow != '\0') {
        windows.push_back(row.newWindow);
    }
    std::vector<std::string> loads;
    if (*row.loaded != '\0') {
        loads.push_back(row.loaded);
    }
    EXPECT_EQ(harness.newWindows, windows);
    EXPECT_EQ(harness.engine->loads, loads);
}

// Uses the rows' names as test names, under the same rule as the tables above.
INSTANTIATE_TEST_SUITE_P(Rows, NewWindow, ::testing::ValuesIn(windowRows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ostrel::testing
