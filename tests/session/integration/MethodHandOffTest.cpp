// The method hand-off with the real web engine: from the skill finder into the test site's chat draft,
// with the insertion task's 0.12-second waits on the hand-driven clock.
#include "Browser.h"
#include "catalog/Reference.h"

namespace ostrel::testing {
namespace {

using namespace std::chrono_literals;

// Hands a skill reference from the skills panel to the chat page and checks the draft, or the
// notice the window ends with. `use` starts the hand-off and returns an immediate refusal, while
// later outcomes appear as a notice. `arrived` waits for the page in real time and `notice` then
// steps the manual clock, so a slow page load uses up no attempts. The chat state set on the site
// outlives a window, so TearDown puts it back.
constexpr auto step = 120ms;

class MethodHandOff : public ::testing::Test {
protected:
    void TearDown() override {
        // One test sets the site to "loading"; without this the tests after it would open a chat
        // that has no context yet.
        browser.site().setChatState("ready");
        browser.closeAll();
    }

    // The label is the same for every id, so tests tell two methods apart by the link, which ends
    // in the id.
    static SkillCatalog::Reference method(const std::string& id) {
        // As the catalogue labels a method: the prefix is part of the label.
        return {.label = "参考方法：会议纪要助手",
                .link = Site::online().url("/community/skills/" + id)->str()};
    }

    // Opens the skills panel and hands `reference` over; answers the failure's sentence, or "" when the
    // hand-off started.
    static std::string use(Workspace& session, const SkillCatalog::Reference& reference,
                           const std::string& goal = "整理周会") {
        session.show(Panel::skills);
        std::optional<Result<void>> result;
        session.useReference(reference, goal, [&](Result<void> done) { result = std::move(done); });
        EXPECT_TRUE(Browser::until([&] { return result.has_value(); }));
        // A callback that never came also gives "", but the EXPECT above has then already failed
        // the test.
        return result && !*result ? (*result).error().description() : std::string();
    }

    // 80 steps of 120 ms are 9.6 s, just more than the 75 attempts after which the hand-off gives
    // up. Without a notice by then the result is nullopt, which callers turn into "".
    std::optional<std::string> notice(Workspace& session, int limit = 80) {
        auto steps = browser.advanceUntil([&] { return session.notice().has_value(); }, limit, step);
        return steps ? session.notice() : std::nullopt;
    }

    // Waits, without moving the clock, until the window shows the loaded chat page.
    static bool arrived(Workspace& session) {
        return Browser::until([&] {
            // The path alone is not enough, because it can match while the page is still loading.
            // The query is not part of it.
            auto page = session.web().page();
            return page && page->path() == "/community/ai" && !session.loading();
        });
    }

    static std::string draft(Workspace& session) {
        return Browser::evaluate(session, "return VemoSite.draft();");
    }

    Browser& browser = Browser::shared();
};

TEST_F(MethodHandOff, FromTheDiscoverPageGoesToTheChatAndPlacesTheMethod) {
    auto session = browser.openOnPath("/community/discover");
    EXPECT_EQ(use(*session, method("meeting-notes")), "");
    EXPECT_FALSE(session->panel());
    ASSERT_TRUE(arrived(*session));
    EXPECT_EQ(notice(*session).value_or(""), "方法已放入草稿，确认后再发送");
    EXPECT_EQ(draft(*session), "整理周会\n参考方法：会议纪要助手\n" + method("meeting-notes").link);
}

TEST_F(MethodHandOff, OnTheChatPageWithoutContextAsksToWaitAndKeepsThePanel) {
    auto session = browser.openOnPath("/community/ai?state=loading");
    // The refusal comes through the callback and not as a notice, and no insertion task is left
    // running.
    EXPECT_EQ(use(*session, method("meeting-notes")), "请等待当前对话载入后再试。");
    EXPECT_EQ(session->panel(), Panel::skills);
    EXPECT_FALSE(session->inserting());
}

TEST_F(MethodHandOff, OpeningSettingsWhileWaitingEndsItSilently) {
    browser.site().setChatState("loading");
    auto session = browser.openOnPath("/community/discover");
    EXPECT_EQ(use(*session, method("meeting-notes")), "");
    ASSERT_TRUE(arrived(*session));
    // Five steps, 0.6 s, without a notice show that the task is still retrying, so the panel
    // opened next really interrupts it.
    EXPECT_FALSE(browser.advanceUntil([&] { return session->notice().has_value(); }, 5, step));
    EXPECT_TRUE(session->inserting());
    session->show(Panel::settings);
    EXPECT_TRUE(browser.advanceUntil([&] { return !session->inserting(); }, 3, step));
    // 10 s is longer than the 9 s of a full run of 75 attempts, so a task that had survived would
    // have shown its notice by now.
    browser.clock().advance(10s);
    EXPECT_FALSE(session->notice());
}

TEST_F(MethodHandOff, PageWithoutTheInsertFunctionGivesUpAfter75Attempts) {
    auto session = browser.openOnPath("/community/ai");
    // The function is removed in the desktop script world, where the hand-off looks for it; the
    // page itself is left as it was.
    Browser::evaluate(*session, "delete window.vemoMethodInsert; return 'ok';", WebEngine::World::desktop);
    EXPECT_EQ(use(*session, method("meeting-notes")), "");
    auto steps = browser.advanceUntil([&] { return session->notice().has_value(); }, 100, step);
    ASSERT_TRUE(steps);
    EXPECT_EQ(*steps, 75);
    EXPECT_EQ(session->notice().value_or(""), "未能打开对话，请稍后再试");
}

TEST_F(MethodHandOff, SecondMethodCancelsTheFirst) {
    auto session = browser.openOnPath("/community/discover");
    EXPECT_EQ(use(*session, method("first-method")), "");
    // Started without waiting for the chat page, so the first hand-off is still pending when the
    // second replaces it.
    EXPECT_EQ(use(*session, method("second-method")), "");
    ASSERT_TRUE(arrived(*session));
    EXPECT_EQ(notice(*session).value_or(""), "方法已放入草稿，确认后再发送");
    std::string text = draft(*session);
    EXPECT_NE(text.find("second-method"), std::string::npos) << text;
    EXPECT_EQ(text.find("first-method"), std::string::npos) << text;
}

TEST_F(MethodHandOff, EveryStateOfTheChatGivesItsNotice) {
    const std::string link = method("meeting-notes").link;
    struct Case {
        std::string address;
        std::string script; // run in the page right after the hand-off started
        std::string notice;
    } cases[] = {
        {"/community/ai", "", "方法已放入草稿，确认后再发送"},
        {"/community/ai?draft=" + link, "", "草稿中已包含这个方法"},
        {"/community/ai?state=generating", "VemoSite.setChatState('generating')",
         "当前对话正在输入或生成，请稍后再试"},
        {"/community/ai?max=20", "", "草稿空间不足，请精简内容再试"},
        {"/community/ai", "VemoSite.setChat('chat-2')", "对话已变化，请重新选择方法"},
    };
    for (const auto& c : cases) {
        auto session = browser.openOnPath(c.address);
        if (c.address.find("generating") != std::string::npos) {
            // A generating chat offers no context; the chat starts generating once the method is bound.
            Browser::evaluate(*session, "VemoSite.setChatState('ready'); return 'ok';");
        }
        // Done by hand and not through `use`, because the script has to run after useReference and
        // before the wait for its result.
        session->show(Panel::skills);
        std::optional<Result<void>> result;
        session->useReference(method("meeting-notes"), "",
                              [&](Result<void> done) { result = std::move(done); });
        if (!c.script.empty()) {
            Browser::evaluate(*session, c.script + "; return 'ok';");
        }
        ASSERT_TRUE(Browser::until([&] { return result.has_value(); })) << c.address;
        EXPECT_TRUE(*result) << c.address;
        EXPECT_EQ(notice(*session).value_or(""), c.notice) << c.address;
        browser.closeAll();
    }

    // A second, different method while the first is still in the draft.
    auto session = browser.openOnPath("/community/ai");
    EXPECT_EQ(use(*session, method("meeting-notes")), "");
    EXPECT_EQ(notice(*session).value_or(""), "方法已放入草稿，确认后再发送");
    // Lets the first notice expire; otherwise `notice` would return that old text at once.
    browser.clock().advance(Workspace::noticeDuration);
    EXPECT_EQ(use(*session, method("weekly-report")), "");
    EXPECT_EQ(notice(*session).value_or(""), "已保留草稿。请先删除上一条方法和链接，再选择新方法");
}

} // namespace
} // namespace ostrel::testing
