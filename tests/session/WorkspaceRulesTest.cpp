// The browsing session's own rules: title, zoom, sections, swipes, sidebar, notices, find, navigation.
#include <gtest/gtest.h>

#include "Doubles.h"

namespace ostrel::testing {
namespace {

using namespace std::chrono_literals;

// An empty url leaves the page unshown, and an empty selected means that no section is
// highlighted.
struct TitleRow {
    const char* url; // "" for none
    const char* title;
    bool operations;
    const char* selected; // label, "" for none
};

// Near misses sit next to the matches. /admin/users counts as operations but /administrator does
// not, and /community/topics/123 matches while /community/topicsfoo falls back to the default
// title, so a prefix has to end at a path segment. The row with port 8443 shows that title and
// section are judged apart: the other port turns the title into the bare host, yet the path still
// selects a section.
const TitleRow titleRows[] = {
    {"", "维莫奥屿", false, ""},
    {"https://example.org/a", "example.org", false, ""},
    {"mailto:x@example.org", "外部服务", false, ""},
    {"https://ostrel.example/admin", "运营管理工作台", true, ""},
    {"https://ostrel.example/admin/users", "运营管理工作台", true, ""},
    {"https://ostrel.example/community/admin/feedback", "运营管理工作台", true, ""},
    {"https://ostrel.example/administrator", "维莫奥屿", false, ""},
    {"https://ostrel.example/community/admin", "维莫奥屿", false, ""},
    {"https://ostrel.example/community/discover", "发现", false, "发现"},
    {"https://ostrel.example/community/creator/new/skill", "分享 Skill", false, "创作中心"},
    {"https://ostrel.example/pricing", "会员权益", false, ""},
    {"https://ostrel.example/", "奥屿首页", false, ""},
    {"https://ostrel.example/community/post/abc", "发现", false, "发现"},
    {"https://ostrel.example/community/topics/123", "社区", false, "社区"},
    {"https://ostrel.example/community/skills/s1", "资源库", false, "资源库"},
    {"https://ostrel.example/community", "维莫 AI", false, "维莫 AI"},
    {"https://ostrel.example/community/search?q=x", "搜索", false, ""},
    {"https://ostrel.example/community/topicsfoo", "维莫奥屿", false, ""},
    {"https://ostrel.example:8443/community/discover", "ostrel.example", false, "发现"},
};

class TitleAndSection : public ::testing::TestWithParam<TitleRow> {};

// Each row gets a new Harness, so no row can pass on what an earlier address left behind.
TEST_P(TitleAndSection, FollowTheAddress) {
    const TitleRow& row = GetParam();
    Harness harness;
    // Without an address the session stays in its starting state. The window title is then not
    // checked either, because no page has been shown that would set it.
    if (*row.url != '\0') {
        harness.engine->show(row.url);
    }
    EXPECT_EQ(harness.session->title(), row.title);
    EXPECT_EQ(harness.session->operations(), row.operations);
    auto selected = harness.session->selected();
    EXPECT_EQ(selected ? std::string(selected->label) : "", row.selected);
    if (*row.url != '\0') {
        // The default title stands alone in the window, while other titles get it as a suffix:
        // "发现" becomes "发现 · 维莫奥屿", but "维莫奥屿" is not doubled.
        std::string expected =
            std::string(row.title) == "维莫奥屿" ? "维莫奥屿" : std::string(row.title) + " · 维莫奥屿";
        EXPECT_EQ(harness.window->title, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, TitleAndSection, ::testing::ValuesIn(titleRows));

// The value is rounded to one decimal and held between 0.8 and 2.0. 1.25 tells the rounding rules
// apart, since half to even would give 1.2 instead of 1.3. 2.06 would round to 2.1 and is held at
// 2.0, and 0.1 is lifted to 0.8.
TEST(Zoom, RoundsHalfAwayFromZeroAndStaysInBounds) {
    struct Row {
        double value;
        double zoom;
    };
    for (Row row : {Row{1.25, 1.3}, Row{0.75, 0.8}, Row{1.04, 1.0}, Row{1.05, 1.1}, Row{2.06, 2.0},
                    Row{0.1, 0.8}, Row{3.0, 2.0}, Row{1.0, 1.0}}) {
        Harness harness;
        harness.session->setZoom(row.value);
        EXPECT_DOUBLE_EQ(harness.session->zoom(), row.zoom) << row.value;
        // The engine has to receive the rounded value too. With the raw one, the page would be
        // drawn at another size than the session reports.
        EXPECT_DOUBLE_EQ(*harness.engine->zoom, row.zoom) << row.value;
    }
}

// Adding 0.1 repeatedly drifts in binary floating point. As the session stores a rounded value
// after each step, the drift cannot add up, and the way from 1.0 to 2.0 takes ten steps and from
// 2.0 to 0.8 twelve.
TEST(Zoom, TenStepsInReachTwoAndOutStopsAtPointEight) {
    Harness harness;
    int steps = 0;
    // The loop ends only when the session reaches 2 itself; a value stuck just below would keep it
    // running forever. The loop down to 0.8 depends on its bound in the same way.
    while (harness.session->zoom() < 2) {
        harness.session->setZoom(harness.session->zoom() + 0.1);
        ++steps;
    }
    EXPECT_EQ(steps, 10);
    EXPECT_EQ(harness.session->zoom(), 2.0);
    steps = 0;
    while (harness.session->zoom() > 0.8) {
        harness.session->setZoom(harness.session->zoom() - 0.1);
        ++steps;
    }
    EXPECT_EQ(steps, 12);
    EXPECT_DOUBLE_EQ(harness.session->zoom(), 0.8);
}

// The commands take the same 0.1 steps as the test above, so ten of them lead from 1.0 to the
// upper bound, where canZoomIn turns false.
TEST(Enabling, ZoomCommandsStopAtTheBounds) {
    Harness harness;
    int steps = 0;
    while (harness.session->canZoomIn()) {
        harness.session->zoomIn();
        ++steps;
    }
    EXPECT_EQ(steps, 10);
    EXPECT_DOUBLE_EQ(harness.session->zoom(), 2.0);
    // The command is called although canZoomIn is already false: the bound has to hold even for a
    // caller that does not ask first. zoomOut is tried the same way at 0.8.
    harness.session->zoomIn();
    EXPECT_DOUBLE_EQ(harness.session->zoom(), 2.0);
    EXPECT_TRUE(harness.session->canZoomOut());
    harness.session->setZoom(0.8);
    EXPECT_FALSE(harness.session->canZoomOut());
    harness.session->zoomOut();
    EXPECT_DOUBLE_EQ(harness.session->zoom(), 0.8);
    harness.session->actualSize();
    EXPECT_DOUBLE_EQ(harness.session->zoom(), 1.0);
}

TEST(Enabling, HistoryLinkAndFindFollowTheState) {
    Harness harness;
    EXPECT_FALSE(harness.session->canGoBack());
    // The flag is set before the page is shown, so it is in place whenever the session reads the
    // engine's history in response.
    harness.engine->back = true;
    harness.engine->show("https://ostrel.example/community/discover");
    EXPECT_TRUE(harness.session->canGoBack());
    EXPECT_FALSE(harness.session->canGoForward());
    EXPECT_TRUE(harness.session->hasPublicLink());
    // A profile is a community page too, but it has no public link, so being in the community is
    // not enough.
    harness.engine->show("https://ostrel.example/community/profile");
    EXPECT_FALSE(harness.session->hasPublicLink());
    // An open find bar is not enough for find next, which also needs text. endFind takes the
    // ability away again.
    harness.session->beginFind();
    EXPECT_FALSE(harness.session->canFindNext()) << "nothing to find yet";
    harness.session->setSearchText("奥屿");
    EXPECT_TRUE(harness.session->canFindNext());
    harness.session->endFind();
    EXPECT_FALSE(harness.session->canFindNext());
    // The engine's back flag is still true here, so the answer has to come from the session being
    // closed.
    harness.session->close();
    EXPECT_FALSE(harness.session->canGoBack()) << "a closed session offers nothing";
}

// Two separate conditions switch the gesture off, a post page and an open gallery. It is on when
// neither holds, so leaving one of them brings it back.
TEST(Swipe, OffOnPostPagesAndWithGallery) {
    Harness harness;
    EXPECT_TRUE(harness.engine->swipe);
    harness.engine->show("https://ostrel.example/community/post/abc");
    EXPECT_FALSE(harness.engine->swipe);
    harness.engine->show("https://ostrel.example/community/discover");
    EXPECT_TRUE(harness.engine->swipe);
    harness.session->setGallery(true);
    EXPECT_FALSE(harness.engine->swipe);
    harness.session->setGallery(false);
    EXPECT_TRUE(harness.engine->swipe);
}

// The argument chooses what is flipped. With false it is the docked sidebar, whose new state is
// also stored; with true it is the drawer, and the docked sidebar keeps the false from the call
// before.
TEST(Sidebar, TogglesDockedSidebarAndStoresIt) {
    Harness harness;
    harness.engine->show("https://ostrel.example/community/discover");
    harness.session->toggleSidebar(false);
    EXPECT_FALSE(harness.session->sidebar());
    EXPECT_FALSE(harness.storedSidebar);
    EXPECT_FALSE(harness.session->narrowSidebar());
    harness.session->toggleSidebar(true);
    EXPECT_TRUE(harness.session->narrowSidebar());
    EXPECT_FALSE(harness.session->sidebar());
}

TEST(Sidebar, OperationsPagesFlipTheDrawerUnlessTheSiteLayoutIsChosen) {
    for (const char* density : {"normal", "compact", ""}) {
        Harness harness;
        // The density is set after the Harness is built, so the outcome depends on the session
        // asking for it later and not on a value kept from construction.
        harness.density = density;
        harness.engine->show("https://ostrel.example/admin");
        harness.session->toggleSidebar(false);
        // One expected value serves all three checks. With "normal" or "compact" the toggle opens
        // the drawer and leaves the docked and the stored state true. With an empty density the
        // drawer stays shut and the docked and stored state turn false.
        bool rail = *density != '\0';
        EXPECT_EQ(harness.session->narrowSidebar(), rail) << density;
        EXPECT_EQ(harness.session->sidebar(), rail) << density;
        EXPECT_EQ(harness.storedSidebar, rail) << density;
    }
}

TEST(Sidebar, StartsFromThePreference) {
    Harness harness;
    EXPECT_TRUE(harness.session->sidebar());
}

// A notice lasts 2800 ms. The second one comes at 1000 ms and therefore ends at 3800 ms.
TEST(Notice, SecondNoticeStaysForItsFullTime) {
    Harness harness;
    harness.session->notify("第一条");
    harness.scheduler->advance(1000ms);
    harness.session->notify("第二条");
    EXPECT_EQ(harness.session->notice().value_or(""), "第二条");
    // The clock now stands at 3799 ms, well past the 2800 ms at which the first notice would have
    // ended. If its timer were still alive, it would have cleared the second text.
    harness.scheduler->advance(2799ms);
    EXPECT_EQ(harness.session->notice().value_or(""), "第二条");
    harness.scheduler->advance(1ms);
    EXPECT_FALSE(harness.session->notice());
}

// Setting an equal value is no change, so two equal notices are heard once. Subscribing does not
// deliver the current value either, or the list would start with an additional entry.
TEST(Notice, ObserversHearEachChange) {
    Harness harness;
    std::vector<std::optional<std::string>> seen;
    auto subscription = harness.session->noticeState().text.observe(
        [&](const std::optional<std::string>& text) { seen.push_back(text); });
    harness.session->notify("一");
    harness.session->notify("一");
    // 3000 ms is longer than a notice lasts, so the expiry is heard as an empty value.
    harness.scheduler->advance(3000ms);
    EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{"一", std::nullopt}));
    // Resetting the subscription ends the observation, and the next notice no longer reaches the
    // list.
    subscription.reset();
    harness.session->notify("二");
    EXPECT_EQ(seen.size(), 2u);
}

TEST(Observation, NavigationTellsOnlyThePageStateThatChanged) {
    Harness harness;
    int chrome = 0;
    int find = 0;
    std::vector<std::string> urls;
    // The subscriptions have to be kept for the whole test, because an observer goes silent once
    // its subscription is gone.
    std::vector<Subscription> subscriptions;
    const ChromeState& state = harness.session->chromeState();
    // These three values share a type and can be watched in one loop. The panel holds another type
    // and needs its own observer.
    for (auto* value : {&state.sidebar, &state.narrowSidebar, &state.showsOperationsEntry}) {
        subscriptions.push_back(value->observe([&](bool) { ++chrome; }));
    }
    subscriptions.push_back(state.panel.observe([&](const std::optional<Panel>&) { ++chrome; }));
    subscriptions.push_back(harness.session->findState().active.observe([&](bool) { ++find; }));
    subscriptions.push_back(harness.session->pageState().url.observe(
        [&](const std::optional<Url>& url) { urls.push_back(url ? url->str() : ""); }));
    harness.engine->show("https://ostrel.example/community/discover");
    harness.delegate().committed();
    harness.delegate().finished();
    // Showing the address it already has must not be reported again. The call of go only asks for
    // a load, and the engine double shows no new page for it, so /pricing does not appear in the
    // list.
    harness.engine->show("https://ostrel.example/community/discover");
    harness.session->go("/pricing");
    EXPECT_EQ(urls, std::vector<std::string>{"https://ostrel.example/community/discover"});
    EXPECT_EQ(chrome, 0);
    EXPECT_EQ(find, 0);
}

// The engine double keeps each search with its callback. The test calls done itself to play the
// engine's answer, which lets it choose both the result and the moment.
TEST(Find, NoMatchOnlyForNonEmptyTextWithoutMatches) {
    Harness harness;
    harness.session->beginFind();
    harness.session->setSearchText("不存在的词");
    harness.session->find(false);
    ASSERT_EQ(harness.engine->searches.size(), 1u);
    EXPECT_EQ(harness.engine->searches[0].text, "不存在的词");
    harness.engine->searches[0].done(false);
    EXPECT_TRUE(harness.session->noMatch());
    harness.session->find(true);
    EXPECT_TRUE(harness.engine->searches[1].backwards);
    harness.engine->searches[1].done(true);
    EXPECT_FALSE(harness.session->noMatch());
}

// An earlier "no match" belongs to the text that was searched. It survives setting equal text, but
// one more character makes it stale, even before a new search runs.
TEST(Find, ChangedTextHidesNoMatchUntilTheNextSearch) {
    Harness harness;
    harness.session->beginFind();
    harness.session->setSearchText("不存在的词");
    harness.session->find(false);
    harness.engine->searches[0].done(false);
    ASSERT_TRUE(harness.session->noMatch());
    harness.session->setSearchText("不存在的词");
    EXPECT_TRUE(harness.session->noMatch()) << "the same text again is no change";
    harness.session->setSearchText("不存在的词语");
    EXPECT_FALSE(harness.session->noMatch());
}

// Answers may arrive out of order, so a result counts only if it belongs to the newest request and
// the find bar is still open.
TEST(Find, LateResultsAreIgnored) {
    Harness harness;
    harness.session->beginFind();
    harness.session->setSearchText("奥屿");
    harness.session->find(false);
    harness.session->find(false);
    harness.engine->searches[0].done(false);
    EXPECT_FALSE(harness.session->noMatch()) << "a result older than the newest request";
    // Closing also empties the search text and sends the engine an empty search.
    harness.session->endFind();
    harness.engine->searches[1].done(false);
    EXPECT_FALSE(harness.session->noMatch()) << "a result after the find bar closed";
    EXPECT_FALSE(harness.session->finding());
    EXPECT_EQ(harness.session->searchText(), "");
    EXPECT_EQ(harness.engine->searches.back().text, "");
}

// Find excludes panels and the drawer: opening it closes both, and opening a panel ends it. A
// panel alone leaves the drawer open, which the next test relies on.
TEST(Panels, FindPanelsAndDrawerCoordinate) {
    Harness harness;
    harness.session->setNarrowSidebar(true);
    harness.session->show(Panel::settings);
    harness.session->beginFind();
    EXPECT_FALSE(harness.session->panel());
    EXPECT_FALSE(harness.session->narrowSidebar());
    EXPECT_TRUE(harness.session->finding());
    harness.session->show(Panel::downloads);
    EXPECT_FALSE(harness.session->finding());
    EXPECT_EQ(harness.session->panel(), Panel::downloads);
    EXPECT_EQ(rawValue(Panel::downloads), "downloads");
}

// The result tells whether the session used the key. Only a false lets it travel on to the page.
TEST(Escape, ClosesPanelThenFindThenDrawerThenLetsThePageHaveIt) {
    Harness harness;
    harness.session->setNarrowSidebar(true);
    harness.session->show(Panel::settings);
    EXPECT_TRUE(harness.session->escape());
    EXPECT_FALSE(harness.session->panel());
    EXPECT_TRUE(harness.session->narrowSidebar()) << "one thing per key press";
    EXPECT_TRUE(harness.session->escape());
    EXPECT_FALSE(harness.session->narrowSidebar());
    // Find is opened last because beginFind would have closed the drawer, and the step before
    // needs it open.
    harness.session->beginFind();
    EXPECT_TRUE(harness.session->escape());
    EXPECT_FALSE(harness.session->finding());
    // Nothing is open any more, so the key is not used.
    EXPECT_FALSE(harness.session->escape());
}

// While an input method composes text, Escape belongs to it. The session neither closes the panel
// nor claims the key.
TEST(Escape, ComposingInputMethodKeepsTheKey) {
    Harness harness;
    harness.session->show(Panel::settings);
    harness.engine->composingText = true;
    EXPECT_FALSE(harness.session->escape());
    EXPECT_EQ(harness.session->panel(), Panel::settings);
}

// The badge survives moves within the community. Both the badge and an open find bar are dropped
// as soon as a page outside of it is shown.
TEST(Navigation, LeavingCommunityClearsTheBadgeAndEndsFind) {
    Harness harness;
    harness.engine->show("https://ostrel.example/community/messages");
    harness.session->setUnread("99+");
    harness.engine->show("https://ostrel.example/community/discover");
    EXPECT_EQ(harness.session->unread(), "99+");
    harness.session->beginFind();
    harness.engine->show("https://ostrel.example/pricing");
    EXPECT_EQ(harness.session->unread(), "");
    EXPECT_FALSE(harness.session->finding());
}

// Showing a page is not enough for routing inside the page; it also has to have finished loading.
// These two calls bring the session to that state.
struct Loaded : Harness {
    Loaded() {
        engine->show("https://ostrel.example/community/discover");
        delegate().finished();
    }
};

TEST(Navigation, CommunityToCommunityIsHandedToThePageRouter) {
    Loaded harness;
    harness.session->show(Panel::settings);
    harness.session->go("/community/topics");
    EXPECT_FALSE(harness.session->panel());
    // The request goes out as a single script. It runs in the page's own world, because a router
    // defined by the page's scripts is not visible from an isolated one, and the addresses travel
    // as arguments instead of being pasted into the code.
    ASSERT_EQ(harness.engine->scripts.size(), 1u);
    const auto& script = harness.engine->scripts[0];
    EXPECT_EQ(script.world, WebEngine::World::page);
    EXPECT_EQ(script.arguments,
              (WebEngine::Arguments{{"originURL", "https://ostrel.example"},
                                    {"target", "https://ostrel.example/community/topics"}}));
    // The origin is compared first, so a page that has meanwhile moved to another site does not
    // get the target.
    EXPECT_TRUE(script.body.starts_with(
        "if (location.origin !== originURL || !window.CommunityRouter?.parse(target)"));
    // True means that the router took over, and a full load on top of it would be one navigation
    // too many.
    script.done(true);
    EXPECT_TRUE(harness.engine->loads.empty());
}

// A plain refusal and an answer without a value are treated alike: in both cases the address is
// loaded in full.
TEST(Navigation, RouterRefusalFallsBackToAFullLoad) {
    for (std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
        Loaded harness;
        harness.session->go("/community/topics");
        harness.engine->scripts[0].done(answer);
        EXPECT_EQ(harness.engine->loads, std::vector<std::string>{"https://ostrel.example/community/topics"});
    }
}

TEST(Navigation, LateRouterAnswerAfterAnotherNavigationIsIgnored) {
    Loaded harness;
    harness.session->go("/community/topics");
    harness.session->go("/pricing");
    // The refusal belongs to the first request, which the second has replaced. Acting on it would
    // load the topics page over the pricing page the user asked for last.
    harness.engine->scripts[0].done(false);
    EXPECT_EQ(harness.engine->loads, std::vector<std::string>{"https://ostrel.example/pricing"});
}

// Each row breaks one condition for routing inside the page: a target outside the community, a
// page whose load failed, and a page that has not finished.
TEST(Navigation, FullLoadWhenRoutingDoesNotApply) {
    struct Row {
        const char* path;
        bool failed;
        bool ready;
    };
    for (Row row : {Row{"/pricing", false, true}, Row{"/community/topics", true, true},
                    Row{"/community/topics", false, false}}) {
        Harness harness;
        harness.engine->show("https://ostrel.example/community/discover");
        if (row.ready) {
            harness.delegate().finished();
        }
        // The failure is reported after the finish, so in the second row it is the last thing the
        // session heard.
        if (row.failed) {
            harness.delegate().failed({LoadError::Kind::other, std::nullopt});
        }
        harness.session->go(row.path);
        EXPECT_TRUE(harness.engine->scripts.empty()) << row.path;
        EXPECT_EQ(harness.engine->loads.size(), 1u) << row.path;
        // A new navigation also clears the failure left by the previous one.
        EXPECT_FALSE(harness.session->failure());
    }
}

TEST(Navigation, UnusablePathsDoNothing) {
    Loaded harness;
    // The first path has no leading slash, the second would resolve to another host, and the third
    // holds a backslash, which browsers read as a slash in web addresses.
    for (const char* path : {"community", "//evil.example/x", "/a\\b"}) {
        harness.session->go(path);
    }
    EXPECT_TRUE(harness.engine->loads.empty());
    EXPECT_TRUE(harness.engine->scripts.empty());
    // A rejected path does not even count as a navigation, so the generation keeps its starting
    // value.
    EXPECT_EQ(harness.session->generation(), 0);
}

TEST(Navigation, OperationsWithUnsavedInputAsksFirst) {
    Loaded harness;
    harness.session->setUnsaved(true);
    harness.session->go("/admin");
    ASSERT_EQ(harness.window->questions.size(), 1u);
    // The reference is used only before the next go, which adds another question to the container.
    const auto& question = harness.window->questions[0];
    EXPECT_EQ(question.message, "还有未发送或未保存的输入");
    EXPECT_EQ(question.detail, "离开后，未保存的输入可能丢失。已经保存的任务可以从工作台继续。");
    EXPECT_EQ(question.first, "留在这里");
    EXPECT_EQ(question.second, "放弃输入");
    EXPECT_TRUE(harness.engine->loads.empty());
    // False stands for the first button, staying. The input remains unsaved, so the second attempt
    // asks again and its answer has index 1.
    harness.window->answers[0](false);
    EXPECT_TRUE(harness.engine->loads.empty());

    harness.session->go("/admin");
    harness.window->answers[1](true);
    EXPECT_EQ(harness.engine->loads, std::vector<std::string>{"https://ostrel.example/admin"});
    EXPECT_FALSE(harness.session->unsaved()) << "given up for the load, whether it arrives or not";
}

// A foreign address is dropped without a load. An accepted one is also remembered as the address
// to retry.
TEST(Navigation, OpenRefusesForeignAddresses) {
    Harness harness;
    harness.session->open(*Url::parse("https://example.org/"));
    EXPECT_TRUE(harness.engine->loads.empty());
    harness.session->open(*Url::parse("https://ostrel.example/help"));
    EXPECT_EQ(harness.session->retryURL()->str(), "https://ostrel.example/help");
}

TEST(Reload, AfterFailureReopensTheRetryAddress) {
    Harness harness;
    harness.session->open(*Url::parse("https://ostrel.example/community/discover"));
    NavigationResponse response{
        Url::parse("https://ostrel.example/community/discover"), true, true, 503, true, "", std::nullopt};
    // A 503 answer for the page puts the session into the failed state that reload looks at.
    harness.delegate().decideResponse(response);
    ASSERT_EQ(harness.session->failure().value_or(""), "奥屿暂时无法响应，请稍后重试。");
    // After a failure, reload starts a new load of the remembered address, so loads grows and
    // reloads stays 0. That clears the failure, and the next reload goes to the engine.
    harness.session->reload();
    EXPECT_EQ(harness.engine->loads, (std::vector<std::string>{"https://ostrel.example/community/discover",
                                                               "https://ostrel.example/community/discover"}));
    EXPECT_FALSE(harness.session->failure());
    EXPECT_EQ(harness.engine->reloads, 0);
    harness.session->reload();
    EXPECT_EQ(harness.engine->reloads, 1);
}

TEST(Reload, RetryKeepsTheFailedAddressWhenTheViewFallsBack) {
    Harness harness;
    harness.engine->show("https://ostrel.example/community/discover");
    harness.session->open(*Url::parse("https://ostrel.example/community/topics"));
    harness.engine->show("https://ostrel.example/community/topics");
    harness.delegate().decideResponse(
        {Url::parse("https://ostrel.example/community/topics"), true, true, 503, true, "", std::nullopt});
    // The refused load ends and the web view shows the last committed page again.
    harness.engine->show("https://ostrel.example/community/discover");
    // While the failure stands, a shown address does not replace the one to retry. Otherwise
    // reload would bring back the discover page instead of the topics page that failed.
    EXPECT_EQ(harness.session->retryURL()->str(), "https://ostrel.example/community/topics");
    harness.session->reload();
    EXPECT_EQ(harness.engine->loads.back(), "https://ostrel.example/community/topics");
}

TEST(Reload, WithUnsavedInputAsksFirst) {
    Harness harness;
    harness.session->setUnsaved(true);
    harness.session->reload();
    ASSERT_EQ(harness.window->questions.size(), 1u);
    EXPECT_EQ(harness.engine->reloads, 0);
    harness.window->answers[0](true);
    EXPECT_EQ(harness.engine->reloads, 1);
    // The reload fails, so no page reports its input gone; what was given up is not asked about again.
    harness.delegate().decideResponse(
        {Url::parse("https://ostrel.example/community/discover"), true, true, 503, true, "", std::nullopt});
    bool allowed = false;
    // With nothing unsaved the callback runs before the call returns, so the result can be checked
    // at once.
    harness.session->allowsDiscard([&](bool ok) { allowed = ok; });
    EXPECT_TRUE(allowed);
    EXPECT_EQ(harness.window->questions.size(), 1u);
}

// The public link drops the query: ?from=feed is gone from everything handed out.
TEST(Sharing, PublicLinkIsCopiedWithANotice) {
    Harness harness;
    harness.engine->show("https://ostrel.example/community/post/abc_1?from=feed");
    harness.session->copyLink();
    EXPECT_EQ(harness.copied, std::vector<std::string>{"https://ostrel.example/community/post/abc_1"});
    EXPECT_EQ(harness.session->notice().value_or(""), "已拷贝公开链接");
    harness.session->share();
    EXPECT_EQ(harness.window->shared,
              std::vector<std::string>{"https://ostrel.example/community/post/abc_1"});
    harness.session->openLinkInBrowser();
    harness.session->sendLinkByMail();
    // Browser and mail use the same opener. In the mail address the link is percent-encoded, ":"
    // as %3A and "/" as %2F, so that it stays one body value.
    EXPECT_EQ(harness.opened, (std::vector<std::string>{
                                  "https://ostrel.example/community/post/abc_1",
                                  "mailto:?body=https%3A%2F%2Fostrel.example%2Fcommunity%2Fpost%2Fabc_1"}));
}

// Each of the four actions gives up without a link. Copying shows no notice either, as nothing was
// copied.
TEST(Sharing, PrivatePagesHaveNothingToShare) {
    Harness harness;
    harness.engine->show("https://ostrel.example/community/profile");
    harness.session->copyLink();
    harness.session->share();
    harness.session->openLinkInBrowser();
    harness.session->sendLinkByMail();
    EXPECT_TRUE(harness.copied.empty());
    EXPECT_TRUE(harness.opened.empty());
    EXPECT_TRUE(harness.window->shared.empty());
    EXPECT_FALSE(harness.session->notice());
}

TEST(Closing, CloseStopsDetachesAndDropsTheWindow) {
    Harness harness;
    harness.session->notify("提示");
    // Read before closing, because close raises the generation by one.
    auto generation = harness.session->generation();
    harness.session->close();
    EXPECT_TRUE(harness.engine->detached);
    EXPECT_EQ(harness.engine->stops, 1);
    EXPECT_FALSE(harness.session->window());
    EXPECT_EQ(harness.session->generation(), generation + 1);
    // 3000 ms would be enough for a running timer to clear the notice.
    harness.scheduler->advance(3000ms);
    EXPECT_EQ(harness.session->notice().value_or(""), "提示") << "the notice timer was cancelled";
}

// Without unsaved input the answer is yes at once, and the window is not involved.
TEST(Closing, DiscardIsAskedOnlyWithUnsavedInput) {
    Harness harness;
    bool allowed = false;
    harness.session->allowsDiscard([&](bool ok) { allowed = ok; });
    EXPECT_TRUE(allowed);
    EXPECT_TRUE(harness.window->questions.empty());
}

} // namespace
} // namespace ostrel::testing

namespace ostrel::testing {
namespace {

TEST(Swipe, PageThatFloodsItsHistoryLosesSwipeUntilTheNextDocument) {
    Harness harness;
    harness.engine->show("https://ostrel.example/community/discover");
    harness.delegate().committed();
    // The moves run from 1 up to the limit itself, which is still allowed; the next one goes over
    // it. Each address differs, because showing the same one again is no change.
    for (int i = 1; i <= Workspace::historyFloodLimit; ++i) {
        harness.engine->show("https://ostrel.example/community/discover?n=" + std::to_string(i));
    }
    EXPECT_TRUE(harness.engine->swipe) << "an in-page router may move often";
    harness.engine->show("https://ostrel.example/community/discover?n=flood");
    EXPECT_FALSE(harness.engine->swipe);
    // A commit marks a new document and restores the gesture, even though the address stays as it
    // is.
    harness.delegate().committed();
    EXPECT_TRUE(harness.engine->swipe);
}

} // namespace
} // namespace ostrel::testing
