// Which pages may show alert, confirm, prompt and file choosers, and what the alert says.
#include <gtest/gtest.h>

#include "Doubles.h"

namespace ostrel::testing {
namespace {

// Drives a session through a Harness: a test puts a page on the recording engine with show, then
// either calls the session or raises an event through the engine's delegate, as a web view would.
// The outcome is read from two sides, namely what the recording window collected and how often the
// page's callback ran. Each test or table row builds a fresh Harness, so no page or recorded
// question carries over. The page has to be shown before the event is raised, because the decision
// depends on it.
struct PermitRow {
    const char* name;
    // An empty string in this column or the next means absent, not an empty address: the test then
    // skips show, or passes no frame.
    const char* current;
    const char* frame;
    bool expected;
};

// Two hosts are compared in most rows. The sign-in page at accounts.google.com accepts a frame
// from Accounts.Google.com, since host names ignore case, but refuses one from ostrel.example,
// even though that is the site itself.
const PermitRow permitRows[] = {
    {"SitePageSiteFrame", "https://ostrel.example/community/ai", "https://ostrel.example/community/ai", true},
    {"SitePageForeignFrame", "https://ostrel.example/community/ai", "https://example.org/", false},
    {"NoCurrentPage", "", "https://ostrel.example/", false},
    {"NoFrame", "https://ostrel.example/", "", false},
    {"ServicePageOwnHost", "https://accounts.google.com/signin", "https://accounts.google.com/frame", true},
    {"ServicePageHostCase", "https://accounts.google.com/signin", "https://Accounts.Google.com/frame", true},
    {"ServicePageOtherHost", "https://accounts.google.com/signin", "https://ostrel.example/", false},
};

class DialogPermission : public ::testing::TestWithParam<PermitRow> {};

TEST_P(DialogPermission, FollowsTheCurrentPage) {
    const PermitRow& row = GetParam();
    Harness harness;
    if (*row.current != '\0') {
        harness.engine->show(row.current);
    }
    std::optional<Url> frame;
    if (*row.frame != '\0') {
        frame = Url::parse(row.frame);
    }
    EXPECT_EQ(harness.session->permitsDialog(frame), row.expected);
}

// GoogleTest builds each test's name from the row's name, so names must be unique within the table
// and hold letters and digits without spaces.
INSTANTIATE_TEST_SUITE_P(Rows, DialogPermission, ::testing::ValuesIn(permitRows),
                         [](const auto& info) { return std::string(info.param.name); });

struct CredentialRow {
    const char* name;
    const char* origin; // "" when the engine names none
    // A proxy's question is refused even when its origin is the site, as the ProxyAsks row shows.
    bool proxy;
    bool asked;
};

// Whoever asks for a password over a site page looks like the site: only the site itself may ask.
const CredentialRow credentialRows[] = {
    {"SiteAsks", "https://ostrel.example/", false, true},
    {"ForeignFrameAsks", "https://example.org/", false, false},
    {"SignInHostAsks", "https://accounts.google.com/", false, false},
    {"SiteOverPlainHttp", "http://ostrel.example/", false, false},
    {"ProxyAsks", "https://ostrel.example/", true, false},
    {"NobodySaysWho", "", false, false},
};

class CredentialQuestion : public ::testing::TestWithParam<CredentialRow> {};

TEST_P(CredentialQuestion, ReachesTheWindowOnlyFromTheSite) {
    const CredentialRow& row = GetParam();
    Harness harness;
    harness.engine->show("https://ostrel.example/community/ai");
    WebEngine::CredentialRequest request;
    if (*row.origin != '\0') {
        request.origin = Url::parse(row.origin);
        // With no origin in the row, this is skipped and both the origin and the host keep their
        // defaults.
        request.host = request.origin->host().value_or("");
    }
    request.proxy = row.proxy;
    int answers = 0;
    std::optional<WebEngine::Credential> given;
    // RecordingWindow answers inside askCredential, and a refusal is expected to answer at once
    // too, so the count can be checked straight after this call.
    harness.delegate().authenticate(request, [&](std::optional<WebEngine::Credential> credential) {
        ++answers;
        given = std::move(credential);
    });
    // Exactly one answer is required on both paths: none would leave the request waiting, and two
    // would answer it twice.
    EXPECT_EQ(answers, 1);
    if (row.asked) {
        EXPECT_EQ(harness.window->credentialHosts, std::vector<std::string>{"ostrel.example"});
        ASSERT_TRUE(given);
        EXPECT_EQ(given->user, "alice");
    } else {
        EXPECT_TRUE(harness.window->credentialHosts.empty());
        EXPECT_FALSE(given);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, CredentialQuestion, ::testing::ValuesIn(credentialRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PageDialogs, AlertNamesTheHostAndCutsTheMessage) {
    Harness harness;
    harness.engine->show("https://ostrel.example/community/ai");
    std::string message;
    // 2500 characters are sent and 2400 are expected back. The two alternate, and each takes three
    // bytes in UTF-8, but the second is two code points. The expected text is therefore 3600 code
    // points and 7200 bytes, so a cut counted in either of those units would fail.
    for (int i = 0; i < 2500; ++i) {
        message += i % 2 == 0 ? "奥" : "e\xcc\x81"; // a composed character counts once
    }
    bool answered = false;
    harness.delegate().dialog({WebEngine::DialogKind::alert, message, ""},
                              [&](std::optional<std::string>) { answered = true; });
    ASSERT_EQ(harness.window->dialogs.size(), 1u);
    const auto& dialog = harness.window->dialogs[0];
    EXPECT_EQ(dialog.title, "ostrel.example");
    std::string expected;
    for (int i = 0; i < 2400; ++i) {
        expected += i % 2 == 0 ? "奥" : "e\xcc\x81";
    }
    EXPECT_EQ(dialog.text, expected);
    // The page's callback has to wait for the window's answer, which the test gives by hand on the
    // next line.
    EXPECT_FALSE(answered);
    harness.window->dialogAnswers[0](std::string());
    EXPECT_TRUE(answered);
}

TEST(PageDialogs, PromptKeepsItsDefaultText) {
    Harness harness;
    harness.engine->show("https://ostrel.example/community/ai");
    harness.delegate().dialog({WebEngine::DialogKind::prompt, "名称", "我的清单"},
                              [](std::optional<std::string>) {});
    ASSERT_EQ(harness.window->dialogs.size(), 1u);
    EXPECT_EQ(harness.window->dialogs[0].kind, WebEngine::DialogKind::prompt);
    EXPECT_EQ(harness.window->dialogs[0].defaultText, "我的清单");
}

TEST(PageDialogs, ForeignOrWindowlessPagesGetTheDismissedAnswerAtOnce) {
    for (bool windowless : {false, true}) {
        Harness harness;
        if (windowless) {
            harness.engine->show("https://ostrel.example/community/ai");
            // The harness keeps its own pointer to the window, so the window's records can still
            // be read after the session has let go of it.
            harness.session->setWindow(nullptr);
        } else {
            harness.engine->show("https://example.org/");
        }
        int answers = 0;
        // Starts with a value so that the empty answer expected below can only come from the
        // callback.
        std::optional<std::string> confirmed = "unanswered";
        harness.delegate().dialog({WebEngine::DialogKind::confirm, "确定？", ""},
                                  [&](std::optional<std::string> a) {
                                      ++answers;
                                      confirmed = a;
                                  });
        EXPECT_EQ(answers, 1);
        EXPECT_FALSE(confirmed) << "a dismissed confirm answers false";
        EXPECT_TRUE(harness.window->dialogs.empty());
    }
}

TEST(PageDialogs, FileChooserOnlyForSitePages) {
    struct Row {
        const char* current;
        int choosers;
    };
    for (Row row : {Row{"https://ostrel.example/community/creator", 1},
                    Row{"https://accounts.google.com/x", 0}, Row{"https://example.org/", 0}}) {
        Harness harness;
        harness.engine->show(row.current);
        int dismissed = 0;
        harness.delegate().chooseFiles({}, [&](std::optional<std::vector<std::string>> files) {
            EXPECT_FALSE(files);
            ++dismissed;
        });
        EXPECT_EQ(harness.window->fileChoosers, row.choosers) << row.current;
        // The recording window counts a chooser but never answers it, so a site page gives 1
        // chooser and 0 dismissals, and the other pages give 0 and 1.
        EXPECT_EQ(dismissed, 1 - row.choosers) << row.current;
    }
}

} // namespace
} // namespace ostrel::testing
