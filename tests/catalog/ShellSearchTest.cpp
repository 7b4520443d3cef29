// The desktop search's decisions without a desktop: ordering, local narrowing, the deadline, cancellation
// by a newer call and the ids it hands out, against a scripted catalogue.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/Cancellation.h"
#include "catalog/ShellSearch.h"
#include "support/TestMainThread.h"

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using Results = std::vector<CatalogResource>;

CatalogResource resource(const std::string& id, const std::string& type, const std::string& title,
                         const std::string& summary = {},
                         const std::string& repository = "ostrel-demo/meeting-kit") {
    CatalogResource r;
    r.id = id;
    r.type = type;
    r.status = "published";
    r.currentVersionId = "v1";
    r.versionId = "v1";
    r.securityBadge = CatalogResource::Badge{"clear"};
    r.content.title = title;
    if (!summary.empty()) {
        r.content.summary = summary;
    }
    if (type == "skill") {
        r.githubStarsSource = CatalogResource::Source{repository, id};
    }
    return r;
}

const Results meetingSkills = {
    resource("meeting-minutes", "skill", "meeting-minutes · 整理会议纪要", "议题结论、决定、待办"),
    resource("bilingual-minutes", "skill", "bilingual-minutes · 中英双语会议纪要", "side by side"),
};
const Results meetingPrompts = {resource("prompt-meeting-notes", "prompt", "会议纪要提示词")};

// A catalogue that answers from tables, counts its calls and can hold a kind until it is cancelled.
struct Catalogue {
    std::mutex mutex;
    int calls = 0;
    std::vector<std::string> texts;
    bool holdSkills = false;
    bool holdPrompts = false;
    std::atomic<int> cancelled = 0;
    Results skills = meetingSkills;
    Results prompts = meetingPrompts;

    ShellSearch::Search search() {
        return [this](const std::string& text, const std::string& type,
                      std::stop_token stop) -> Result<Results> {
            bool hold;
            Results answer;
            {
                std::lock_guard lock(mutex);
                ++calls;
                texts.push_back(type + ":" + text);
                hold = type == "skill" ? holdSkills : holdPrompts;
                answer = type == "skill" ? skills : prompts;
            }
            if (hold) {
                Cancellation::wait(std::chrono::minutes(5), stop);
                ++cancelled;
                return fail(Failure::cancelled());
            }
            return answer;
        };
    }
    int count() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

struct Answer {
    std::optional<std::vector<std::string>> ids;
    ShellSearch::Reply reply() {
        return [this](std::vector<std::string> got) {
            EXPECT_FALSE(ids) << "answered twice";
            ids = std::move(got);
        };
    }
};

// Drains the main thread until `done` holds; workers signal some facts without posting anything.
bool eventually(test::TestMainThread& main, const std::function<bool()>& done) {
    for (int i = 0; i < 6000 && !done(); ++i) {
        main.drain();
        std::this_thread::sleep_for(10ms);
    }
    main.drain();
    return done();
}

std::vector<std::string> titles(const ShellSearch& search, const std::vector<std::string>& ids) {
    std::vector<std::string> out;
    for (const auto& meta : search.metas(ids)) {
        out.push_back(meta.name);
    }
    return out;
}

class ShellSearchTest : public ::testing::Test {
protected:
    test::TestMainThread main;
    Catalogue catalogue;

    std::vector<std::string> initial(ShellSearch& search, const std::vector<std::string>& terms) {
        Answer answer;
        search.initial(terms, answer.reply());
        EXPECT_TRUE(main.drainUntil([&] { return answer.ids.has_value(); }, 60s));
        return answer.ids.value_or(std::vector<std::string>{});
    }
};

TEST_F(ShellSearchTest, SkillsAndPromptsComeBackRankedWithTitlesAndDescriptions) {
    ShellSearch search(main, catalogue.search(), 60s);
    const auto ids = initial(search, {"会议纪要"});
    // Equally relevant: the Skills first.
    EXPECT_EQ(titles(search, ids),
              (std::vector<std::string>{"meeting-minutes · 整理会议纪要",
                                        "bilingual-minutes · 中英双语会议纪要", "会议纪要提示词"}));
    const auto metas = search.metas(ids);
    ASSERT_EQ(metas.size(), 3u);
    EXPECT_EQ(metas[0].description, "Skill · 仓库 ostrel-demo/meeting-kit");
    EXPECT_EQ(metas[2].description, "Prompt");
    std::ranges::sort(catalogue.texts);
    EXPECT_EQ(catalogue.texts, (std::vector<std::string>{"prompt:会议纪要", "skill:会议纪要"}));
}

TEST_F(ShellSearchTest, TheMergeKeepsEachKindsOrderPrefersSkillsBetweenEqualsAndKeepsEight) {
    Results skills;
    Results prompts;
    for (int i = 0; i < 6; ++i) {
        skills.push_back(resource("s" + std::to_string(i), "skill", "pdf 工具 " + std::to_string(i)));
        prompts.push_back(resource("p" + std::to_string(i), "prompt", "pdf 提示 " + std::to_string(i)));
    }
    // Equal relevance everywhere but one prompt that names the request exactly ("pdf" in the title twice
    // over is no more; its own title equals the request).
    prompts[3].content.title = "pdf";
    const auto merged = ShellSearch::merged("pdf", skills, prompts);
    std::vector<std::string> ids;
    for (const auto& r : merged) {
        ids.push_back(r.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"s0", "s1", "s2", "s3", "s4", "s5", "p0", "p1"}));
    // A better prompt at the head of its list goes before skills it beats.
    std::swap(prompts[0], prompts[3]);
    ids.clear();
    for (const auto& r : ShellSearch::merged("pdf", skills, prompts)) {
        ids.push_back(r.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"p3", "s0", "s1", "s2", "s3", "s4", "s5", "p1"}));
}

TEST_F(ShellSearchTest, DescriptionsNameOnlyAWellFormedRepositoryAndTitlesBecomeOneLine) {
    struct Case {
        CatalogResource resource;
        std::string description;
    };
    const Case cases[] = {
        {resource("a", "skill", "t", {}, "owner/repo"), "Skill · 仓库 owner/repo"},
        {resource("b", "skill", "t", {}, "owner/repo/extra"), "Skill"},
        {resource("c", "skill", "t", {}, "owner/<b>x</b>"), "Skill"},
        {resource("d", "prompt", "t"), "Prompt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShellSearch::description(c.resource), c.description) << c.resource.id;
    }
    EXPECT_EQ(ShellSearch::line("会议\n纪要\t\x01 整理  "), "会议 纪要 整理");
    EXPECT_EQ(ShellSearch::line(std::string(300, 'x')).size(), 120u);
}

TEST_F(ShellSearchTest, ASubsearchThatExtendsTheWordsNarrowsWithoutAskingTheCatalogue) {
    ShellSearch search(main, catalogue.search(), 60s);
    const auto ids = initial(search, {"会议纪要"});
    ASSERT_EQ(ids.size(), 3u);
    const int before = catalogue.count();

    Answer narrowed;
    search.subsearch(ids, {"会议纪要", "双语"}, narrowed.reply());
    ASSERT_TRUE(narrowed.ids); // at once: nothing to wait for
    EXPECT_EQ(titles(search, *narrowed.ids),
              std::vector<std::string>{"bilingual-minutes · 中英双语会议纪要"});
    // The same results keep their ids.
    EXPECT_EQ(*narrowed.ids, std::vector<std::string>{ids[1]});
    // And it narrows again from there.
    Answer again;
    search.subsearch(*narrowed.ids, {"会议纪要", "双语", "side"}, again.reply());
    ASSERT_TRUE(again.ids);
    EXPECT_EQ(*again.ids, std::vector<std::string>{ids[1]});
    EXPECT_EQ(catalogue.count(), before);
}

TEST_F(ShellSearchTest, ASubsearchSearchesAgainWhenItCannotNarrow) {
    struct Case {
        const char* what;
        std::vector<std::string> terms;
    };
    // Other words; words that leave nothing (the catalogue may still know something for them).
    const Case cases[] = {{"other words", {"周报"}}, {"nothing left", {"会议纪要", "excel"}}};
    for (const auto& c : cases) {
        ShellSearch search(main, catalogue.search(), 60s);
        const auto ids = initial(search, {"会议纪要"});
        const int before = catalogue.count();
        Answer answer;
        search.subsearch(ids, c.terms, answer.reply());
        EXPECT_TRUE(main.drainUntil([&] { return answer.ids.has_value(); }, 60s)) << c.what;
        EXPECT_EQ(catalogue.count(), before + 2) << c.what;
    }
}

TEST_F(ShellSearchTest, AnAnswerCutShortByTheDeadlineIsSearchedAgainNotNarrowed) {
    catalogue.holdPrompts = true;
    ShellSearch search(main, catalogue.search(), 1s);
    const auto ids = initial(search, {"会议纪要"});
    // The prompts never came; what was ready is the answer. (A machine too busy to run the skill search
    // within the second answers nothing, which is the same promise.)
    for (const auto& meta : search.metas(ids)) {
        EXPECT_EQ(meta.description.substr(0, 5), "Skill");
    }
    const int before = catalogue.count();
    Answer answer;
    search.subsearch(ids, {"会议纪要", "双语"}, answer.reply());
    EXPECT_TRUE(main.drainUntil([&] { return answer.ids.has_value(); }, 60s));
    EXPECT_EQ(catalogue.count(), before + 2);
}

TEST_F(ShellSearchTest, AHeldCatalogueIsAnsweredWithNothingAtTheDeadlineAndCancelled) {
    catalogue.holdSkills = true;
    catalogue.holdPrompts = true;
    ShellSearch search(main, catalogue.search(), ShellSearch::defaultDeadline);
    EXPECT_TRUE(initial(search, {"会议纪要"}).empty());
    // Both held searches were told to stop once the answer was out.
    EXPECT_TRUE(eventually(main, [&] { return catalogue.cancelled == 2; }));
}

TEST_F(ShellSearchTest, ANewerCallAnswersTheOlderWithNothingAndCancelsItsSearch) {
    catalogue.holdSkills = true;
    catalogue.holdPrompts = true;
    ShellSearch search(main, catalogue.search(), std::chrono::minutes(10));
    Answer older;
    search.initial({"会议纪要"}, older.reply());
    ASSERT_TRUE(eventually(main, [&] { return catalogue.count() == 2; })); // both searches are held
    EXPECT_FALSE(older.ids);
    {
        std::lock_guard lock(catalogue.mutex);
        catalogue.holdSkills = false;
        catalogue.holdPrompts = false;
    }
    Answer newer;
    search.initial({"周报"}, newer.reply());
    ASSERT_TRUE(older.ids); // at once, long before its deadline
    EXPECT_TRUE(older.ids->empty());
    EXPECT_TRUE(eventually(main, [&] { return newer.ids.has_value() && catalogue.cancelled == 2; }));
}

TEST_F(ShellSearchTest, AWaitingCallIsAnsweredWhenTheSearchGoes) {
    catalogue.holdSkills = true;
    Answer answer;
    {
        ShellSearch search(main, catalogue.search(), std::chrono::minutes(10));
        search.initial({"会议纪要"}, answer.reply());
    }
    ASSERT_TRUE(answer.ids);
    EXPECT_TRUE(answer.ids->empty());
    main.drain(); // a continuation arriving now finds nothing to do
}

TEST_F(ShellSearchTest, RequestsTheFinderWouldRefuseAreAnsweredWithNothingAndNoSearch) {
    ShellSearch search(main, catalogue.search(), 60s);
    EXPECT_TRUE(initial(search, {std::string(81, 'a')}).empty());
    EXPECT_TRUE(initial(search, {"  ", "\u3000"}).empty());
    EXPECT_EQ(catalogue.count(), 0);
    EXPECT_EQ(ShellSearch::joined({" 会议 ", "纪要\u3000整理"}), "会议 纪要 整理");
}

TEST_F(ShellSearchTest, IdsCarryNothingAndAreCheckedAgainWhenUsed) {
    catalogue.skills.push_back(resource("../../etc", "skill", "会议纪要 坏记录"));
    ShellSearch search(main, catalogue.search(), 60s);
    const auto ids = initial(search, {"会议纪要"});
    ASSERT_EQ(ids.size(), 4u);
    for (const auto& id : ids) {
        EXPECT_EQ(id.find("meeting"), std::string::npos) << id;
    }
    const auto chosen = search.choice(ids[0]);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->resource.id, "meeting-minutes");
    EXPECT_EQ(chosen->text, "会议纪要");
    // A record whose id may not reach a path is shown but never acted on.
    EXPECT_EQ(search.metas({ids[2]}).size(), 1u);
    EXPECT_FALSE(search.choice(ids[2]));
    // Ids of another run of the program, or made up, name nothing.
    ShellSearch other(main, catalogue.search(), 60s);
    const auto foreign = initial(other, {"会议纪要"});
    EXPECT_TRUE(search.metas(foreign).empty());
    EXPECT_FALSE(search.choice("meeting-minutes"));
    EXPECT_TRUE(search.metas({"meeting-minutes", "r1-1"}).empty());
}

} // namespace
} // namespace ostrel
