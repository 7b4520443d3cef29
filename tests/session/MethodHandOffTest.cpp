// The method hand-off driven by facts: the checks before it starts, the chat context, the insertion task's
// 75 attempts on the hand-driven clock and the notice of every answer.
#include <gtest/gtest.h>

#include "Doubles.h"
#include "session/MethodInsertion.h"

namespace ostrel::testing {
namespace {

using namespace std::chrono_literals;

// The method handed off by the tests. Its label and link must come back as the `label` and `link`
// arguments of the insertion script, so the argument check reads these fields.
const SkillCatalog::Reference reference{.label = "会议纪要助手",
                                        .link = "https://ostrel.example/community/skills/meeting-notes"};

// Drives a hand-off through the engine double, which keeps script evaluations in a queue until a
// test answers them. On the chat page the first evaluation asks for the chat context; its answer
// fills `result` and starts the insertion task, whose own evaluation then waits in the same queue.
struct HandOff : ::testing::Test {
    // Starts a hand-off; its answer arrives in `result`, at once or when the context is answered.
    const std::optional<Result<void>>& use(const std::string& goal = "整理周会") {
        // Clearing comes first so that an answer left by an earlier call cannot pass for this
        // one's; the table tests call this repeatedly on one fixture.
        result.reset();
        // The callback writes the member, not a local, so a test can still read `result` when the
        // answer comes long after this call has returned.
        harness.session->useReference(reference, goal,
                                      [this](Result<void> done) { result = std::move(done); });
        return result;
    }
    // Answers the oldest evaluation still waiting.
    void answer(WebEngine::Evaluation value) {
        // A fatal assertion in a helper leaves the helper alone: the failure is recorded, but the
        // calling test goes on with its next line.
        ASSERT_FALSE(harness.engine->evaluations.empty());
        // The evaluation is moved out and erased before its callback runs, because the callback
        // may queue another one. Answering the context does so: the insertion script lands in this
        // same vector, and a reference into it could then dangle.
        auto evaluation = std::move(harness.engine->evaluations.front());
        harness.engine->evaluations.erase(harness.engine->evaluations.begin());
        evaluation.done(std::move(value));
    }
    // Meets both conditions a hand-off checks first: a page of the site is shown and the skills
    // panel is open.
    void onChat() {
        harness.engine->show("https://ostrel.example/community/ai");
        harness.session->show(Panel::skills);
    }
    Harness harness;
    // Empty while the answer is outstanding; otherwise it holds success or the failure.
    std::optional<Result<void>> result;
};

// An empty string stands for success and for no answer yet, so a test that must tell these apart
// looks at `result` itself.
std::string sentence(const std::optional<Result<void>>& result) {
    return result && !*result ? result->error().description() : std::string();
}

TEST_F(HandOff, RefusesOutsideTheSiteOrWithoutTheSkillsPanel) {
    harness.engine->show("https://ostrel.example/community/ai");
    // Here the page is right and the panel is closed; in the second check the panel is open and
    // the page is foreign. Both give the same sentence, so each condition is tried alone.
    EXPECT_EQ(sentence(use()), "请在奥屿内打开资源后再试。");
    harness.engine->show("https://example.org/");
    harness.session->show(Panel::skills);
    EXPECT_EQ(sentence(use()), "请在奥屿内打开资源后再试。");
    // A refusal comes before any script is queued, so the page never learns of the attempt.
    EXPECT_TRUE(harness.engine->evaluations.empty());
}

TEST_F(HandOff, ElsewhereWithUnsavedInputAsksToSaveFirst) {
    harness.engine->show("https://ostrel.example/community/creator/new/note");
    harness.session->show(Panel::skills);
    harness.session->setUnsaved(true);
    // Site page and panel are in order here, so the unsaved flag alone stops the hand-off. The
    // chat is reached from elsewhere by a load, which would replace the page holding the input.
    EXPECT_EQ(sentence(use()), "当前页面还有未保存的内容，请保存后再试。");
    EXPECT_TRUE(harness.engine->loads.empty());
}

TEST_F(HandOff, OnTheChatPageTheContextIsAskedForInTheDesktopWorld) {
    onChat();
    use();
    // On the chat page the answer has to wait for the page's context, unlike the refusals above,
    // which answer within the call.
    EXPECT_FALSE(result);
    ASSERT_EQ(harness.engine->evaluations.size(), 1u);
    // The script compares the origin again when it runs, as the page may have changed since it was
    // queued. The optional call gives undefined, not an exception, while the page has not defined
    // the function.
    EXPECT_EQ(harness.engine->evaluations[0].body,
              "return location.origin===originURL ? window.vemoMethodContext?.() : ''");
    EXPECT_EQ(harness.engine->evaluations[0].world, WebEngine::World::desktop);
    EXPECT_EQ(harness.engine->evaluations[0].arguments,
              (WebEngine::Arguments{{"originURL", "https://ostrel.example"}}));
    answer(std::optional<std::string>("chat-1"));
    // The caller is answered once the context is known, not once the method is in the draft. The
    // panel is closed by then and the insertion goes on alone, reporting through the notice.
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);
    EXPECT_FALSE(harness.session->panel());
    EXPECT_TRUE(harness.session->inserting());
}

TEST_F(HandOff, ContextFailuresReachTheFinder) {
    // An empty context and an absent one both mean that the chat is not ready. A script error is a
    // transport failure instead and keeps its own text.
    struct Case {
        WebEngine::Evaluation context;
        Failure failure;
    } cases[] = {
        {std::optional<std::string>(""), Failure::message("请等待当前对话载入后再试。")},
        {std::optional<std::string>(), Failure::message("请等待当前对话载入后再试。")},
        {std::unexpected(std::string("ReferenceError: x")), Failure::transport("ReferenceError: x")},
    };
    for (const auto& c : cases) {
        onChat();
        use();
        answer(c.context);
        ASSERT_TRUE(result && !*result);
        EXPECT_EQ(result->error(), c.failure);
        // After a failure the panel stays open and no insertion task starts, so the user can
        // choose again from where they were.
        EXPECT_EQ(harness.session->panel(), Panel::skills);
        EXPECT_FALSE(harness.session->inserting());
    }
}

TEST_F(HandOff, EveryAnswerOfThePageGivesItsNotice) {
    // Answers are matched exactly: "READY" is not "ready" and falls to the notice for a changed
    // chat, as do an absent value and a script error. "waiting" has no row because it does not end
    // the task.
    struct Case {
        WebEngine::Evaluation answer;
        const char* notice;
    } cases[] = {
        {std::optional<std::string>("ready"), "方法已放入草稿，确认后再发送"},
        {std::optional<std::string>("exists"), "草稿中已包含这个方法"},
        {std::optional<std::string>("conflict"), "已保留草稿。请先删除上一条方法和链接，再选择新方法"},
        {std::optional<std::string>("limit"), "草稿空间不足，请精简内容再试"},
        {std::optional<std::string>("busy"), "当前对话正在输入或生成，请稍后再试"},
        {std::optional<std::string>("changed"), "对话已变化，请重新选择方法"},
        {std::optional<std::string>("READY"), "对话已变化，请重新选择方法"},
        {std::optional<std::string>(), "对话已变化，请重新选择方法"},
        {std::unexpected(std::string("TypeError")), "对话已变化，请重新选择方法"},
    };
    for (const auto& c : cases) {
        onChat();
        use();
        answer(std::optional<std::string>("chat-1"));
        EXPECT_FALSE(harness.session->panel());
        // The clock has not moved, so the first insertion attempt is made at once when the context
        // arrives.
        ASSERT_EQ(harness.engine->evaluations.size(), 1u);
        const auto& insert = harness.engine->evaluations[0];
        // A page that has not defined the insert function yields 'waiting', which leads to another
        // attempt, while a foreign origin yields 'changed', which ends the task. `bound` carries
        // back the context the page gave, here "chat-1".
        EXPECT_EQ(insert.body, "if (location.origin !== originURL) return 'changed';\n"
                               "return window.vemoMethodInsert?.(bound,goal,label,link) ?? 'waiting';");
        EXPECT_EQ(insert.arguments, (WebEngine::Arguments{{"originURL", "https://ostrel.example"},
                                                          {"bound", "chat-1"},
                                                          {"goal", "整理周会"},
                                                          {"label", reference.label},
                                                          {"link", reference.link}}));
        answer(c.answer);
        EXPECT_EQ(harness.session->notice().value_or(""), c.notice);
        EXPECT_FALSE(harness.session->inserting());
    }
}

TEST_F(HandOff, ElsewhereGoesToTheChatAndGivesUpAfter75Attempts) {
    harness.engine->show("https://ostrel.example/community/discover");
    harness.session->show(Panel::skills);
    // This shows just that no error came back; what was started is checked by the load and the
    // closed panel.
    EXPECT_EQ(sentence(use()), "");
    EXPECT_EQ(harness.engine->loads, (std::vector<std::string>{"https://ostrel.example/community/ai"}));
    EXPECT_FALSE(harness.session->panel());
    // The chat page is put in place by hand, after the first attempt has already run.
    harness.engine->show("https://ostrel.example/community/ai");
    int attempts = 0;
    // The limit of 80 lies above the 75 attempts, so a task that never gave up would fail the
    // counts below and not loop forever.
    for (int step = 0; step < 80 && !harness.session->notice(); ++step) {
        if (!harness.engine->evaluations.empty()) {
            ++attempts;
            answer(std::optional<std::string>("waiting"));
        }
        harness.scheduler->advance(MethodInsertion::interval);
    }
    // The first attempt found the discover page still shown; the other 74 asked the page.
    EXPECT_EQ(attempts, 74);
    // The first attempt runs at time 0 and the 75th after 74 intervals. Its "waiting" answer is
    // followed by one more interval, after which the notice appears, so 75 intervals have passed.
    EXPECT_EQ(harness.scheduler->now, 75 * MethodInsertion::interval);
    EXPECT_EQ(harness.session->notice().value_or(""), "未能打开对话，请稍后再试");
}

TEST_F(HandOff, WaitsWhileTheChatLoadsOrShowsAFailure) {
    onChat();
    use();
    answer(std::optional<std::string>("chat-1"));
    // This answer keeps the task alive and schedules the next attempt, which the steps below meet
    // in different page states.
    answer(std::optional<std::string>("waiting"));
    harness.engine->busy = true;
    harness.scheduler->advance(MethodInsertion::interval);
    // The attempt came due while the engine was loading, so no script was queued, yet the task did
    // not end.
    EXPECT_TRUE(harness.engine->evaluations.empty());
    harness.engine->busy = false;
    // A failure on display holds the attempts back in the same way, until a finished load clears
    // it.
    harness.delegate().failed({.kind = LoadError::Kind::timedOut, .failingUrl = std::nullopt});
    harness.scheduler->advance(MethodInsertion::interval);
    EXPECT_TRUE(harness.engine->evaluations.empty());
    harness.delegate().finished();
    harness.engine->evaluations.clear(); // the preferences pushed after the load
    harness.scheduler->advance(MethodInsertion::interval);
    ASSERT_EQ(harness.engine->evaluations.size(), 1u);
    EXPECT_NE(harness.engine->evaluations[0].body.find("vemoMethodInsert"), std::string::npos);
    EXPECT_TRUE(harness.session->inserting());
}

TEST_F(HandOff, EndsSilentlyWhenAPanelOpensTheWindowNavigatesOrASecondMethodStarts) {
    // Each interruption runs while an insertion answer is outstanding, and must end the task
    // without telling the user.
    struct Case {
        const char* name;
        std::function<void(Harness&)> interrupt;
    } cases[] = {
        {"Panel", [](Harness& h) { h.session->show(Panel::settings); }},
        {"Navigation", [](Harness& h) { h.session->go("/community/topics"); }},
        {"Close", [](Harness& h) { h.session->close(); }},
        {"Lookup", [](Harness& h) { h.session->lookup("", std::nullopt, std::nullopt, false); }},
        {"SkillsCommand", [](Harness& h) { h.session->openSkillFinder(); }},
    };
    for (const auto& c : cases) {
        Harness h;
        h.engine->show("https://ostrel.example/community/ai");
        h.session->show(Panel::skills);
        h.session->useReference(reference, "", [](Result<void>) {});
        h.engine->evaluations[0].done(std::optional<std::string>("chat-1"));
        // The context evaluation was answered in place and still holds index 0, so the insertion
        // is at index 1. It is moved out so that its answer can be given after the interruption.
        auto pending = std::move(h.engine->evaluations[1]);
        c.interrupt(h);
        pending.done(std::optional<std::string>("ready"));
        // Gives an attempt that is still scheduled the time to run and betray itself.
        h.scheduler->advance(10s);
        EXPECT_FALSE(h.session->notice()) << c.name;
        EXPECT_FALSE(h.session->inserting()) << c.name;
    }

    // A second method replaces the first: only the second one's answer counts.
    onChat();
    use();
    answer(std::optional<std::string>("chat-1"));
    auto first = std::move(harness.engine->evaluations[0]);
    // Empties the queue so that `answer` takes the second hand-off's context next. The panel is
    // then opened again, since the first hand-off closed it.
    harness.engine->evaluations.clear();
    harness.session->show(Panel::skills);
    use();
    answer(std::optional<std::string>("chat-1"));
    // The late "ready" belongs to the replaced task and must neither show its notice nor end the
    // second one.
    first.done(std::optional<std::string>("ready"));
    EXPECT_FALSE(harness.session->notice());
    answer(std::optional<std::string>("exists"));
    EXPECT_EQ(harness.session->notice().value_or(""), "草稿中已包含这个方法");
}

} // namespace
} // namespace ostrel::testing
