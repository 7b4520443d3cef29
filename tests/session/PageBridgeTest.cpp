// The page bridge driven by facts: the adapter script's assembly, the checks on every status message, the
// report keys and intents, the preferences pushed into the page and the signed-out reset.
#include <gtest/gtest.h>

#include "Doubles.h"
#include "session/AdapterScript.h"

namespace ostrel::testing {
namespace {

using Message = WebEngine::ScriptMessage;

// Holds all ten resources, with contents short and distinct enough to show their order in the
// assembled script. Tests that need a gap copy the table and change the copy.
const ResourceTable completeResources = [] {
    ResourceTable table;
    table.files = {
        {"Desktop.js", "(function(){})"},  {"Desktop.css", "a{}"},    {"OstrelUI.css", "b{}"},
        {"OstrelUI.js", "ui();"},          {"FollowUp.css", "c{}"},   {"FollowUp.js", "follow();"},
        {"SkillFinder.js", "finder();"},   {"Operations.css", "d{}"}, {"OperationsCharts.js", "charts();"},
        {"Operations.js", "operations();"}};
    return table;
}();

TEST(AdapterScript, CallsDesktopJsWithTheFourArgumentsAndGuardsTheSiteOnlyScripts) {
    auto source = AdapterScript::assemble(
        completeResources, {.origin = "https://ostrel.example", .density = "compact", .theme = "dark"});
    ASSERT_TRUE(source);
    // The four style sheets are joined by line breaks, in the order Desktop, OstrelUI, FollowUp,
    // Operations, and passed as one JSON string between origin and density. Desktop.js stands
    // outside the origin check and gets the origin as an argument; the other scripts run inside
    // the check, charts before operations.
    EXPECT_EQ(
        *source,
        "(function(){})(...[\"https://ostrel.example\",\"a{}\\nb{}\\nc{}\\nd{}\",\"compact\",\"dark\"]);\n"
        "if (location.origin === \"https://ostrel.example\") {\n"
        "ui();\nfollow();\nfinder();\ncharts();\noperations();\n}");
}

TEST(AdapterScript, OptionalResourcesMayBeMissingRequiredOnesMayNot) {
    ResourceTable table = completeResources;
    table.files.erase("Operations.css");
    table.files.erase("SkillFinder.js");
    // An empty resource counts as a missing one, which the missing operations script below relies
    // on.
    table.files["OperationsCharts.js"] = "";
    auto source =
        AdapterScript::assemble(table, {.origin = "https://ostrel.example", .density = "", .theme = "light"});
    ASSERT_TRUE(source);
    // The missing sheet still takes its place in the join as an empty string, hence the line break
    // after "c{}" with nothing behind it.
    EXPECT_NE(source->find("\"a{}\\nb{}\\nc{}\\n\""), std::string::npos) << *source;
    // Without the charts the operations script is left out too.
    EXPECT_EQ(source->find("operations();"), std::string::npos) << *source;

    for (const char* required :
         {"Desktop.js", "Desktop.css", "OstrelUI.css", "OstrelUI.js", "FollowUp.css", "FollowUp.js"}) {
        // A fresh copy for each name, so that exactly one required resource is missing at a time.
        ResourceTable missing = completeResources;
        missing.files.erase(required);
        EXPECT_FALSE(AdapterScript::assemble(missing, {.origin = "https://ostrel.example"})) << required;
    }
    // The byte 0xFF never occurs in valid UTF-8, so this density cannot be written as a JSON
    // string, and the assembly fails as a whole.
    EXPECT_FALSE(
        AdapterScript::assemble(completeResources, {.origin = "https://ostrel.example", .density = "\xff"}));
}

TEST(AdapterScript, MissingResourceLeavesThePreviousScriptInstalled) {
    Harness harness;
    harness.resources->files = completeResources.files;
    harness.preferencesChanged.notify();
    ASSERT_EQ(harness.engine->installed.size(), 1u);
    harness.resources->files.erase("FollowUp.js");
    // The density changes along with the missing file, so the script would have had to be
    // replaced. The unchanged count therefore comes from the failed assembly and not from equal
    // settings.
    harness.density = "compact";
    harness.preferencesChanged.notify();
    EXPECT_EQ(harness.engine->installed.size(), 1u);
}

// Starts on a page of the site with the badge "3", so that an ignored message, which leaves "3",
// differs from an accepted one, which sets or clears it.
struct PageBridgeTest : ::testing::Test {
    PageBridgeTest() {
        harness.engine->show("https://ostrel.example/community/messages");
        harness.session->setUnread("3");
    }
    // Builds a message that meets every condition on its sender: main frame, site address and own
    // view. Tests then break one of them or choose the body.
    static Message message(std::string body) {
        return {.mainFrame = true,
                .frame = Url::parse("https://ostrel.example/community/messages"),
                .ownView = true,
                .body = std::move(body)};
    }
    // Calls the handler installed in the engine directly, so the message takes effect before this
    // returns.
    void receive(const Message& value) { harness.engine->handler(value); }
    Harness harness;
};

TEST_F(PageBridgeTest, MessagesFailingAnyConditionChangeNothing) {
    // `spoil` breaks a message that would otherwise set the badge to "7". In NumericValue the
    // badge itself is a proper string, but the number under "draft" is enough to refuse the whole
    // message.
    struct Case {
        const char* name;
        std::function<void(Message&)> spoil;
    } cases[] = {
        {"Iframe", [](Message& m) { m.mainFrame = false; }},
        {"NoFrameAddress", [](Message& m) { m.frame.reset(); }},
        {"ForeignFrame", [](Message& m) { m.frame = Url::parse("https://example.org/"); }},
        {"AnotherView", [](Message& m) { m.ownView = false; }},
        {"NumericValue", [](Message& m) { m.body = R"({"badge":"7","draft":1})"; }},
        {"NotADictionary", [](Message& m) { m.body = R"(["badge","7"])"; }},
        {"NotJson", [](Message& m) { m.body = "badge"; }},
    };
    for (const auto& c : cases) {
        Message spoilt = message(R"({"badge":"7"})");
        c.spoil(spoilt);
        receive(spoilt);
        EXPECT_EQ(harness.session->unread(), "3") << c.name;
    }
    harness.engine->show("https://example.org/");
    // Sets the badge again so that the check does not depend on what showing another page does to
    // it. The message still names a site frame; just the page shown is foreign.
    harness.session->setUnread("3");
    receive(message(R"({"badge":"7"})"));
    EXPECT_EQ(harness.session->unread(), "3") << "ForeignPage";
}

TEST_F(PageBridgeTest, ChecksTheCommittedPageNotTheAddressBeingLoaded) {
    // With a load under way, `current` is the address being loaded and `committedPage` the
    // document that can actually send messages. Site committed and foreign loading is accepted,
    // giving "7"; the reverse is refused, so "8" never arrives.
    harness.engine->committedPage = Url::parse("https://ostrel.example/community/messages");
    harness.engine->provisional = true;
    harness.engine->current = Url::parse("https://example.org/");
    receive(message(R"({"badge":"7"})"));
    EXPECT_EQ(harness.session->unread(), "7");

    harness.engine->committedPage = Url::parse("https://example.org/");
    harness.engine->current = Url::parse("https://ostrel.example/community/messages");
    receive(message(R"({"badge":"8"})"));
    EXPECT_EQ(harness.session->unread(), "7");
}

TEST_F(PageBridgeTest, ReportKeysTakeTheirAbsentValues) {
    harness.session->setUnsaved(true);
    harness.session->setGallery(true);
    // A report describes the whole state: a missing "draft" or "gallery" means no, and a missing
    // badge means an empty one. A page that sends one key alone thereby resets the others.
    receive(message(R"({})"));
    EXPECT_FALSE(harness.session->unsaved());
    EXPECT_FALSE(harness.session->gallery());
    EXPECT_EQ(harness.session->unread(), "");

    receive(message(R"({"draft":"yes","gallery":"yes","badge":"99+"})"));
    EXPECT_TRUE(harness.session->unsaved());
    EXPECT_TRUE(harness.session->gallery());
    // An open gallery switches the engine's swipe off.
    EXPECT_FALSE(harness.engine->swipe);
    EXPECT_EQ(harness.session->unread(), "99+");

    // Four user-perceived characters are a badge, five are not.
    receive(message(R"({"draft":"yes","badge":"新消息多"})"));
    // These four characters take twelve bytes in UTF-8, so the limit must not be counted in bytes.
    EXPECT_EQ(harness.session->unread(), "新消息多");
    receive(message(R"({"draft":"yes","badge":"新消息多多"})"));
    // A badge that is too long is ignored and the old one stays; it is neither cut short nor
    // cleared.
    EXPECT_EQ(harness.session->unread(), "新消息多");
    // The lower-case "yes" alone counts as yes, so both values here read as no.
    receive(message(R"({"draft":"true","gallery":"YES"})"));
    EXPECT_FALSE(harness.session->unsaved());
    EXPECT_FALSE(harness.session->gallery());
}

TEST_F(PageBridgeTest, OperationsEntryReadsOnlyVisible) {
    // A message with this intent is not a status report: the badge "9" beside it is ignored and
    // "3" stays.
    receive(message(R"({"intent":"operationsEntry","visible":"yes","badge":"9"})"));
    EXPECT_TRUE(harness.session->showsOperationsEntry());
    EXPECT_EQ(harness.session->unread(), "3");
    receive(message(R"({"intent":"operationsEntry","visible":"true"})"));
    EXPECT_FALSE(harness.session->showsOperationsEntry());
}

TEST_F(PageBridgeTest, LookupEndsFindAndOpensTheSkillsPanel) {
    harness.session->beginFind();
    // The identifier is invalid because of its space, yet the panel still opens. The "draft" key
    // is not read either, since this message carries an intent.
    receive(message(R"({"intent":"lookup","id":"bad id","query":"会议纪要","draft":"yes"})"));
    EXPECT_EQ(harness.session->panel(), Panel::skills);
    EXPECT_FALSE(harness.session->finding());
    EXPECT_FALSE(harness.session->unsaved());
}

TEST(StatusChannel, IdentifiersFollowTheSitesRule) {
    // Shows the limits: 128 characters pass and 129 do not, and an empty text is refused. The row
    // ending in a line break catches a pattern whose end anchor also matches before a final line
    // break; the accented letter catches a letter test that goes beyond ASCII.
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"meeting-notes_2", true},      {"bad id", false}, {"", false},  {std::string(128, 'a'), true},
        {std::string(129, 'a'), false}, {"a/b", false},    {"é", false}, {"x\n", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(StatusChannel::isIdentifier(c.text), c.valid) << c.text;
    }
}

TEST_F(PageBridgeTest, ThemeIsAdoptedOnlyWhenKnownDifferentAndNotLoading) {
    // The same "dark" is ignored while the engine is loading and adopted once it is idle, so the
    // loading state alone makes the difference. An unknown name is refused even when idle.
    harness.engine->busy = true;
    receive(message(R"({"theme":"dark"})"));
    EXPECT_EQ(harness.theme, "system");
    harness.engine->busy = false;
    receive(message(R"({"theme":"sepia"})"));
    EXPECT_EQ(harness.theme, "system");
    receive(message(R"({"theme":"dark"})"));
    EXPECT_EQ(harness.theme, "dark");
}

TEST_F(PageBridgeTest, SyncPreferencesPushesDensityAndThemeAsNamedArguments) {
    harness.density = "compact";
    harness.theme = "dark";
    harness.preferencesChanged.notify();
    // One change of preferences queues two scripts, density first and theme second. They cannot be
    // one script, because they run in different worlds: `applyDesktop` in the desktop world,
    // `VemoTheme` in the page's own.
    ASSERT_EQ(harness.engine->evaluations.size(), 2u);
    const auto& density = harness.engine->evaluations[0];
    EXPECT_EQ(density.body, "if (location.origin === originURL) window.applyDesktop?.(mode)");
    EXPECT_EQ(density.world, WebEngine::World::desktop);
    // The values travel as named arguments and not as part of the script text, so they need no
    // quoting there.
    EXPECT_EQ(density.arguments,
              (WebEngine::Arguments{{"originURL", "https://ostrel.example"}, {"mode", "compact"}}));
    const auto& theme = harness.engine->evaluations[1];
    // The page's preference is read first and set only when it differs, so pushing an unchanged
    // theme does not set it again.
    EXPECT_EQ(theme.body,
              "if (location.origin === originURL && window.VemoTheme && window.VemoTheme.getPreference() "
              "!== preference)\n    window.VemoTheme.setPreference(preference)");
    EXPECT_EQ(theme.world, WebEngine::World::page);
    EXPECT_EQ(theme.arguments,
              (WebEngine::Arguments{{"originURL", "https://ostrel.example"}, {"preference", "dark"}}));

    harness.engine->show("https://example.org/");
    harness.session->syncPreferences();
    // On a foreign page nothing is queued at all; the origin check inside the scripts covers a
    // page that changes after queuing.
    EXPECT_EQ(harness.engine->evaluations.size(), 2u);
}

TEST(SignedOutReset, NewEpochResetsEveryWindowAndReloadsTheOthers) {
    Harness reporter;
    // The second window shares the first one's `signedOut`, through which the report of one window
    // resets both.
    Harness other(productionSite(), reporter.signedOut);
    // Gives both windows a value other than the reset one in each state checked below, so that a
    // state left alone would show.
    for (Harness* h : {&reporter, &other}) {
        h->engine->show("https://ostrel.example/community/messages");
        h->session->setUnread("5");
        h->session->setShowsOperationsEntry(true);
        h->session->setUnsaved(true);
        h->session->show(Panel::downloads);
        h->session->notify("通知");
    }
    auto generation = other.session->generation();
    auto message = [](const std::string& body) {
        return Message{.frame = Url::parse("https://ostrel.example/community/messages"), .body = body};
    };

    reporter.engine->handler(message(R"({"epoch":"4","badge":"1"})"));
    // The new epoch is taken from the message before its other keys matter: first comes the reset
    // of both windows, then the rest of the report.
    EXPECT_EQ(reporter.session->epoch(), 4);
    for (Harness* h : {&reporter, &other}) {
        EXPECT_FALSE(h->session->showsOperationsEntry());
        EXPECT_FALSE(h->session->unsaved());
        EXPECT_FALSE(h->session->panel());
        EXPECT_FALSE(h->session->notice());
    }
    // The report goes on after the reset: its badge is the new account's.
    EXPECT_EQ(reporter.session->unread(), "1");
    EXPECT_EQ(other.session->unread(), "");
    EXPECT_GT(other.session->generation(), generation);
    // The reporting window stays on its page, while the other one is sent to the discover page.
    EXPECT_TRUE(reporter.engine->loads.empty());
    EXPECT_EQ(other.engine->loads, (std::vector<std::string>{"https://ostrel.example/community/discover"}));
    // The other window's view is hidden and its load stopped, so the old page does not stay in
    // sight; a later commit makes the view visible again.
    EXPECT_FALSE(other.engine->visible);
    EXPECT_EQ(other.engine->stops, 1);
    EXPECT_EQ(reporter.transfersCancelled + other.transfersCancelled, 2);

    // The same epoch again, or no valid positive epoch, is no change.
    for (const char* epoch : {"4", "0", "-2", "x1", "9223372036854775808", " 5"}) {
        // "4" is the known epoch. 9223372036854775808 is one more than a signed 64-bit number can
        // hold, and " 5" fails for its leading space, so the text is not trimmed.
        reporter.engine->handler(message(std::string(R"({"epoch":")") + epoch + "\"}"));
    }
    EXPECT_EQ(other.engine->loads.size(), 1u);
    // A window on another site's page is reset but not reloaded.
    other.engine->show("https://example.org/");
    // Epoch 5 is a real change, so the reset does run here; the count stays at 1 because of the
    // foreign page alone.
    reporter.engine->handler(message(R"({"epoch":"5"})"));
    EXPECT_EQ(other.engine->loads.size(), 1u);
}

TEST(SignedOutReset, EpochIsForgottenAtEveryCommit) {
    Harness reporter;
    Harness other(productionSite(), reporter.signedOut);
    reporter.engine->show("https://ostrel.example/community/messages");
    other.engine->show("https://ostrel.example/community/messages");
    Message report{.frame = Url::parse("https://ostrel.example/community/messages"),
                   .body = R"({"epoch":"2"})"};
    reporter.engine->handler(report);
    reporter.delegate().committed();
    // A commit sets the epoch back to 0, so the next document's first report counts as a change
    // even when it carries the same number.
    EXPECT_EQ(reporter.session->epoch(), 0);
    reporter.engine->handler(report);
    // Two equal reports with a commit between them gave two resets, and so two loads in the other
    // window.
    EXPECT_EQ(other.engine->loads.size(), 2u);
}

} // namespace
} // namespace ostrel::testing
