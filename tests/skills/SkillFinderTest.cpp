// The skill finder against the loopback catalogue and a fake GitHub serving a real git repository:
// the whole road from a typed request to an installed Skill, and every way it stops.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "FakeCatalog.h"
#include "PublishedSkill.h"
#include "skills/SkillFinder.h"
#include "support/FakeGitHub.h"
#include "support/TestMainThread.h"
#include "support/TestSettings.h"

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using test::FakeCatalog;

// The one message for both faults of a query: more than eighty characters, or more than one line.
const std::string tooLong = "请用 80 个字以内的关键词描述需要的资源。";

// Takes the method instead of a chat draft, or refuses it.
class Draft : public MethodTarget {
public:
    // Notes the call first and answers second, so a test can see what was handed over even when
    // the draft refuses it. `done` is called before this returns, once on either path.
    void useReference(const SkillCatalog::Reference& reference, const std::string& goal,
                      std::function<void(Result<void>)> done) override {
        references.push_back(reference);
        goals.push_back(goal);
        if (refusal)
            done(fail(Failure::message(*refusal)));
        else
            done({});
    }

    std::vector<SkillCatalog::Reference> references;
    std::vector<std::string> goals;
    std::optional<std::string> refusal;
};

// Each test drives a finder with the real calls, of which only the clock is replaced. Its requests
// go to the servers of the base fixture, where they can be counted, held back or answered with a
// changed guide. The finder's state changes while `thread` is drained, so a test starts an action,
// drains until the model is idle, and then looks at the state.
class SkillFinderTest : public test::PublishedSkill {
protected:
    void SetUp() override {
        PublishedSkill::SetUp();
        auto calls = SkillFinder::Calls::real();
        // Reads the fixture's clock from the finder's workers, so the fixture must outlive the
        // finder; `TearDown` drops the finder first.
        calls.now = [this] { return clock.load(); };
        finder = std::make_unique<SkillFinder>(thread, std::move(calls));
    }
    // Puts a file into the repository outside the Skill's folder. The package must not contain it:
    // the first test counts two files.
    void writeMoreFiles() override { repository.write("README.md", "tools\n"); }

    void TearDown() override {
        // Destroying the finder stops its task. This comes before the base is torn down, because a
        // running call may still be talking to its servers.
        finder.reset();
        PublishedSkill::TearDown();
    }

    // Runs what the model's workers post within `period`.
    void settle(std::chrono::milliseconds period = 50ms) {
        // The condition cannot hold, so the whole period is spent. Used before checks that no
        // request or change came after all.
        thread.drainUntil([] { return false; }, period);
    }

    // The request path for the archive of the published commit. Counting it tells whether a
    // download was asked for, and stalling it holds the model in the middle of one.
    std::string archivePath() const { return test::FakeGitHub::archivePath("octo/tools", commit); }
    size_t listRequests() const { return server().requestCount(FakeCatalog::listPath()); }
    size_t guideRequests() const { return server().requestCount(FakeCatalog::guidePath("r1")); }
    // Lets the prepared guide grow old enough to be read again before an install.
    void age() { clock = clock.load() + SkillFinder::guideFreshFor + 1s; }

    bool idle() {
        // True means that no step is running, not that the last one succeeded: a failure and a
        // refusal also leave the progress empty. Callers therefore look at `error()` or at the
        // result as well. False means that ten seconds went by.
        return thread.drainUntil([this] { return finder->progress()->empty(); }, 10s);
    }

    // Declared before the finder, which uses it, and so destroyed after it.
    test::TestMainThread thread;
    // The finder's clock, which only the test moves; read by its workers.
    std::atomic<std::chrono::steady_clock::time_point> clock{std::chrono::steady_clock::time_point{}};
    std::unique_ptr<SkillFinder> finder;
};

// An id given to `start` wins over the text. The text becomes the query, but it is not submitted
// and the list is not requested.
TEST_F(SkillFinderTest, StartWithAnIdPreparesTheDetailWithoutSearching) {
    finder->start("pdf-tools", "r1", "v1");
    EXPECT_EQ(*finder->progress(), SkillFinder::preparing);
    ASSERT_TRUE(idle());
    EXPECT_EQ(*finder->error(), std::nullopt);
    EXPECT_EQ(*finder->selected(), "r1");
    ASSERT_TRUE(finder->package()->has_value());
    const auto& package = **finder->package();
    EXPECT_EQ(package.commit, commit);
    EXPECT_EQ(package.files.size(), 2u);
    EXPECT_TRUE(package.files.contains("scripts/run.sh"));
    EXPECT_EQ(listRequests(), 0u);
    EXPECT_EQ(*finder->query(), "pdf-tools");
    EXPECT_TRUE(finder->submitted()->empty());
}

TEST_F(SkillFinderTest, StartWithNothingOnlyResets) {
    finder->start("pdf-tools", "r1", "v1");
    ASSERT_TRUE(idle());
    // Empty text and no id: there is nothing to search and nothing to open, yet the detail left by
    // the first call has to go.
    finder->start("");
    EXPECT_EQ(*finder->selected(), std::nullopt);
    EXPECT_EQ(*finder->package(), std::nullopt);
    EXPECT_TRUE(finder->progress()->empty());
    settle();
    EXPECT_EQ(listRequests(), 0u);
}

TEST_F(SkillFinderTest, PromptInTheTextSearchesPrompts) {
    catalog->addPrompt("p1", "写作 · 润色文章的提示词");
    finder->start("写作 Prompt");
    // The type is chosen within `start`, before any drain, so the first request can already carry
    // it.
    EXPECT_EQ(*finder->type(), "prompt");
    ASSERT_TRUE(idle());
    ASSERT_EQ(finder->matches()->size(), 1u);
    EXPECT_EQ(finder->matches()->front().id, "p1");
    const auto requests = server().requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(requests.front().target.find("type=prompt"), std::string::npos);
}

TEST_F(SkillFinderTest, RefusesALongOrMultiLineQueryWithoutARequest) {
    std::string chinese;
    for (int i = 0; i < 81; ++i)
        chinese += "文";
    // One character too many in single bytes, one too many in three-byte characters (243 bytes),
    // and a short text with a line break in the middle.
    for (const std::string& query : {std::string(81, 'a'), chinese, std::string("pdf\ntools")}) {
        SCOPED_TRACE(query);
        finder->setQuery(query);
        finder->search();
        // Checked without draining: the refusal happens inside `search`, before a worker is
        // involved.
        EXPECT_EQ(*finder->error(), tooLong);
        EXPECT_TRUE(finder->matches()->empty());
        EXPECT_TRUE(finder->progress()->empty());
    }
    settle();
    EXPECT_EQ(listRequests(), 0u);

    // Eighty characters are a query; surrounding blanks do not count.
    finder->setQuery("  " + chinese.substr(3) + "\n");
    finder->search();
    EXPECT_EQ(*finder->error(), std::nullopt);
    EXPECT_TRUE(idle());
    EXPECT_GT(listRequests(), 0u);
}

TEST_F(SkillFinderTest, AHostNamedInTheTextIsChosenBeforeTheRequest) {
    skill.environments = {{{"id", "claudeCode"}, {"status", "verified"}}};
    catalog->setGuide("r1", FakeCatalog::guideOf(skill));
    // The number of list requests is noted at the moment the host changes. The pair ("claudeCode",
    // 0) proves both that the host changed once and that this came before the first request.
    std::vector<std::pair<std::string, size_t>> chosen; // host, list requests made by then
    const auto watching =
        finder->host().observe([&](const std::string& host) { chosen.emplace_back(host, listRequests()); });
    finder->setQuery("Claude Code 的 pdf-tools");
    finder->search();
    ASSERT_TRUE(idle());
    EXPECT_EQ(chosen, (std::vector<std::pair<std::string, size_t>>{{"claudeCode", 0}}));
    ASSERT_EQ(finder->matches()->size(), 1u);
    // The note speaks of the host just taken from the text, so the matches were judged against it
    // and not against the earlier choice.
    EXPECT_EQ(finder->matches()->front().platformNote, "Claude Code 已验证");
}

// The text asks for an install and names exactly one resource, so the search goes on to prepare it
// by itself. The list and the submitted text stay as they were.
TEST_F(SkillFinderTest, AnInstallRequestWithOneExactMatchOpensItsDetail) {
    finder->setQuery("安装 pdf-tools");
    finder->search();
    // Ends on either outcome, so a failure shows its message in the next check instead of running
    // into the time limit.
    ASSERT_TRUE(thread.drainUntil(
        [this] { return finder->package()->has_value() || finder->error()->has_value(); }, 10s));
    EXPECT_EQ(*finder->error(), std::nullopt);
    EXPECT_EQ(*finder->selected(), "r1");
    EXPECT_EQ(finder->version(), "v1");
    EXPECT_EQ(finder->matches()->size(), 1u);
    EXPECT_EQ(*finder->submitted(), "安装 pdf-tools");
}

TEST_F(SkillFinderTest, AnInstallRequestWithTwoMatchesKeepsTheList) {
    // The same name in another repository. With two exact matches the finder may not choose for
    // the user, so no detail is opened.
    catalog->add(
        {.id = "r2", .name = "pdf-tools", .repository = "other/tools", .path = "", .commit = commit});
    finder->setQuery("安装 pdf-tools");
    finder->search();
    ASSERT_TRUE(idle());
    // An unwanted opening would start after the list has arrived; this gives it time to appear
    // before the checks.
    settle();
    EXPECT_EQ(finder->matches()->size(), 2u);
    EXPECT_EQ(*finder->selected(), std::nullopt);
    EXPECT_EQ(server().requestCount(FakeCatalog::guidePath("r1")), 0u);
}

TEST_F(SkillFinderTest, GoingBackDuringTheDownloadCancelsItSilently) {
    // Holds back the answer for the archive, so the download is certainly unfinished when the user
    // goes back.
    github->stall(archivePath());
    finder->prepare("r1", "v1");
    ASSERT_TRUE(server().waitForRequests(archivePath(), 1, 5s));
    // The server has seen the request, but the finder's step changes on this thread and still has
    // to be drained.
    ASSERT_TRUE(thread.drainUntil([this] { return *finder->progress() == SkillFinder::downloading; }, 10s));
    finder->resetDetail();
    // Longer than usual, because a real transfer has to notice the stop and end before its failure
    // could arrive here.
    settle(200ms);
    EXPECT_EQ(*finder->error(), std::nullopt);
    EXPECT_EQ(*finder->package(), std::nullopt);
    EXPECT_EQ(*finder->guide(), std::nullopt);
    EXPECT_TRUE(finder->progress()->empty());
}

TEST_F(SkillFinderTest, AGuideThatFailsValidationIsStillPublished) {
    auto guide = FakeCatalog::guideOf(skill);
    // The file name is in lower case instead of "SKILL.md", which is enough for the guide to be
    // refused.
    guide["acquisition"]["entryPath"] = "pdf/skill.md";
    catalog->setGuide("r1", guide);
    finder->prepare("r1", "v1");
    ASSERT_TRUE(idle());
    EXPECT_EQ(*finder->error(), "暂时无法核对这个 Skill 的源码目录和版本。请查看原安装指南。");
    // The message sends the user to the original guide, so the guide has to stay visible although
    // it was refused. No archive is requested for it.
    ASSERT_TRUE(finder->guide()->has_value());
    EXPECT_EQ((*finder->guide())->displayName, "PDF 工具");
    EXPECT_EQ(*finder->package(), std::nullopt);
    EXPECT_EQ(server().requestCount(archivePath()), 0u);
}

TEST_F(SkillFinderTest, UseMethodWhileBusyDoesNothing) {
    github->stall(archivePath());
    const auto draft = std::make_shared<Draft>();
    finder->prepare("r1", "v1");
    ASSERT_TRUE(server().waitForRequests(archivePath(), 1, 5s));
    // Taken once the archive was requested, when the preparation's own read of the guide is over.
    // Another read after this could only come from `useMethod`.
    const auto guideReads = guideRequests();
    finder->useMethod("r1", "skill", "v1", draft);
    settle(100ms);
    // The preparation may have moved from one step to the next in the meantime, so the test
    // excludes the hand-over instead of naming the step.
    EXPECT_NE(*finder->progress(), SkillFinder::handingOff);
    EXPECT_EQ(server().requestCount(FakeCatalog::guidePath("r1")), guideReads);
    EXPECT_TRUE(draft->references.empty());
}

// The goal handed over is the text of the search that led to the resource, and the link names the
// version that was chosen.
TEST_F(SkillFinderTest, UseMethodHandsTheReferenceOverWithTheRequestAsGoal) {
    const auto draft = std::make_shared<Draft>();
    finder->setQuery("pdf 工具");
    finder->search();
    ASSERT_TRUE(idle());
    finder->useMethod("r1", "skill", "v1", draft);
    EXPECT_EQ(*finder->progress(), SkillFinder::handingOff);
    ASSERT_TRUE(idle());
    ASSERT_EQ(draft->references.size(), 1u);
    EXPECT_EQ(draft->references[0].label, "参考方法：pdf-tools · octo/tools");
    EXPECT_EQ(draft->references[0].link, server().origin() + "/community/skills/r1?versionId=v1");
    EXPECT_EQ(draft->goals[0], "pdf 工具");
    EXPECT_EQ(*finder->handoffError(), std::nullopt);
}

TEST_F(SkillFinderTest, HandOffFailuresGoToTheirOwnField) {
    const auto draft = std::make_shared<Draft>();
    draft->refusal = "请在奥屿内打开资源后再试。";
    finder->setQuery("安装 pdf-tools"); // an install request: the goal stays empty
    finder->search();
    ASSERT_TRUE(idle());
    // The install request has opened the detail by itself; going back first leaves the model free
    // for the hand-over.
    finder->resetDetail();
    finder->useMethod("r1", "skill", "v1", draft);
    ASSERT_TRUE(idle());
    // One entry that is empty, not an empty list: the draft was called once and got no goal, since
    // "安装 pdf-tools" asks for an install and describes no task.
    EXPECT_EQ(draft->goals, std::vector<std::string>{""});
    EXPECT_EQ(*finder->handoffError(), "请在奥屿内打开资源后再试。");
    EXPECT_EQ(*finder->error(), std::nullopt);

    finder->useMethod("r1", "skill", std::nullopt, draft); // no version: refused before any request
    ASSERT_TRUE(idle());
    // The refusal replaces the message of the first hand-over, and `error()` is again left alone.
    EXPECT_EQ(*finder->handoffError(), "无法核对来源版本，请回到资源库重新选择。");
    EXPECT_EQ(*finder->error(), std::nullopt);
}

TEST_F(SkillFinderTest, SaveInstallsIntoTheHostsFolderAfterCheckingAgain) {
    const test::TemporaryFolder home;
    finder->prepare("r1", "v1");
    ASSERT_TRUE(idle());
    const auto guideReads = guideRequests();
    // Makes the prepared guide too old, so that `save` has to read it once more. The count at the
    // end of the install shows exactly one further read.
    age();
    const auto folder = home.path() / ".agents/skills";
    finder->save(folder);
    EXPECT_EQ(*finder->progress(), SkillFinder::installing);
    ASSERT_TRUE(idle());
    EXPECT_EQ(*finder->error(), std::nullopt);
    // The test did not create .agents/skills, so the install also makes the folders above the
    // Skill's own.
    EXPECT_EQ(*finder->saved(), folder / "pdf-tools");
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "pdf-tools/scripts/run.sh"));
    EXPECT_EQ(guideRequests(), guideReads + 1);

    finder->save(folder); // nothing more once saved
    EXPECT_TRUE(finder->progress()->empty());
    EXPECT_EQ(*finder->error(), std::nullopt);
}

TEST_F(SkillFinderTest, SaveRefusesAFolderThatIsNotTheHosts) {
    const test::TemporaryFolder home;
    finder->setHost("claudeCode");
    finder->prepare("r1", "v1");
    ASSERT_TRUE(idle());
    // For this host the folder must be .claude/skills. The refusal comes within `save`: the
    // message is there and no step has begun, without a drain.
    finder->save(home.path() / "Desktop");
    EXPECT_EQ(*finder->error(),
              "请选择 .claude/skills 目录本身。其他宿主可选择「自定义」后指定 skills 目录。");
    EXPECT_TRUE(finder->progress()->empty());
}

TEST_F(SkillFinderTest, SaveFailsWhenTheFreshGuideNamesAnotherCommit) {
    const test::TemporaryFolder home;
    finder->prepare("r1", "v1");
    ASSERT_TRUE(idle());
    auto moved = skill;
    moved.commit = std::string(40, 'b');
    catalog->setGuide("r1", FakeCatalog::guideOf(moved));
    // Without this the guide from the preparation would still count as fresh, it would not be read
    // again, and the new commit would go unnoticed.
    age();
    const auto folder = home.path() / ".agents/skills";
    finder->save(folder);
    ASSERT_TRUE(idle());
    EXPECT_EQ(*finder->error(), "来源或检查状态已改变，请重新选择这项资源。");
    EXPECT_EQ(*finder->saved(), std::nullopt);
    // The comparison comes before any writing, so not even the parent folder is created.
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(SkillFinderTest, AGuidePinnedInCapitalHexadecimalInstalls) {
    // The catalogue may spell the commit in capitals; GitHub pins the same commit in lower case.
    const test::TemporaryFolder home;
    auto capitals = skill;
    // Changes the letters a to f and leaves the digits alone. The character is taken as unsigned
    // because `toupper` is undefined for negative values.
    std::ranges::transform(capitals.commit, capitals.commit.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    catalog->setGuide("r1", FakeCatalog::guideOf(capitals));
    finder->prepare("r1", "v1");
    ASSERT_TRUE(idle());
    ASSERT_TRUE(finder->package()->has_value()) << finder->error()->value_or("");
    // The package carries the lower-case spelling while its guide has capitals, so the later
    // comparison of the two must ignore case.
    EXPECT_EQ((*finder->package())->commit, commit);
    const auto folder = home.path() / ".agents/skills";
    finder->save(folder);
    ASSERT_TRUE(idle());
    EXPECT_EQ(*finder->error(), std::nullopt);
    EXPECT_EQ(*finder->saved(), folder / "pdf-tools");

    // Another commit stays another commit in any spelling.
    finder->prepare("r1", "v1");
    ASSERT_TRUE(idle());
    auto moved = capitals;
    moved.commit = std::string(40, 'B');
    catalog->setGuide("r1", FakeCatalog::guideOf(moved));
    age();
    // A folder not used before, so the error can come from the changed commit and not from a Skill
    // that is already installed.
    finder->save(home.path() / "other/.agents/skills");
    ASSERT_TRUE(idle());
    EXPECT_EQ(*finder->error(), "来源或检查状态已改变，请重新选择这项资源。");
}

TEST_F(SkillFinderTest, SaveFailsWhenTheSecurityStatusChanged) {
    const test::TemporaryFolder home;
    finder->prepare("r1", "v1");
    ASSERT_TRUE(idle());
    auto changed = skill;
    // The commit stays the same, so this change alone must be enough to stop the install.
    changed.security = "attention";
    catalog->setGuide("r1", FakeCatalog::guideOf(changed));
    age();
    finder->save(home.path() / ".agents/skills");
    ASSERT_TRUE(idle());
    EXPECT_EQ(*finder->error(), "来源或检查状态已改变，请重新选择这项资源。");
}

TEST_F(SkillFinderTest, AGuideReadSecondsBeforeTheInstallIsNotReadAgain) {
    // Seconds after the preparation the catalogue's guide is the one just read; a moment later it is
    // read again before anything is written. A new preparation dates its guide anew.
    const test::TemporaryFolder home;
    finder->prepare("r1", "v1");
    ASSERT_TRUE(idle());
    EXPECT_EQ(guideRequests(), 1u);
    // One second inside the limit. `save` relies on the guide it has, and the count stays at one.
    clock = clock.load() + SkillFinder::guideFreshFor - 1s;
    finder->save(home.path() / ".agents/skills");
    ASSERT_TRUE(idle());
    EXPECT_EQ(*finder->error(), std::nullopt);
    EXPECT_EQ(guideRequests(), 1u);

    finder->prepare("r1", "v1");
    ASSERT_TRUE(idle());
    // One second beyond the limit. The preparation made the second read and `save` makes the
    // third.
    age();
    finder->save(home.path() / "other/.agents/skills");
    ASSERT_TRUE(idle());
    EXPECT_EQ(*finder->error(), std::nullopt);
    EXPECT_EQ(guideRequests(), 3u);

    // The clock now stands two full periods after the start, but the age counts from this
    // preparation, not from the first. It makes the fourth read, and `save` adds none.
    finder->prepare("r1", "v1");
    ASSERT_TRUE(idle());
    finder->save(home.path() / "third/.agents/skills");
    ASSERT_TRUE(idle());
    EXPECT_EQ(*finder->error(), std::nullopt);
    EXPECT_EQ(guideRequests(), 4u);
}

TEST_F(SkillFinderTest, PickingTheParentOfTheSkillsFolderInstallsIntoSkills) {
    const test::TemporaryFolder home;
    finder->setHost("claudeCode");
    EXPECT_FALSE(finder->folderRequest().has_value()); // nothing to install yet
    finder->prepare("r1", "v1");
    ASSERT_TRUE(idle());
    const auto request = finder->folderRequest();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->title, "安装 pdf-tools");
    EXPECT_EQ(request->prompt, "确认安装");
    if (request->start) { // the user database knows this user's home folder
        EXPECT_EQ(request->message,
                  "选中 ~/.claude/skills。如缺少 skills 子目录，可选中其上一级 .claude 文件夹，"
                  "自动创建 skills/pdf-tools。");
    }
    // The parent exists and its skills folder does not, which is the case the message describes.
    // The chosen ".claude" must lead to .claude/skills/pdf-tools, not to .claude/pdf-tools.
    std::filesystem::create_directories(home.path() / ".claude");
    finder->folderChosen(*request, home.path() / ".claude");
    ASSERT_TRUE(idle());
    EXPECT_EQ(*finder->error(), std::nullopt);
    EXPECT_EQ(*finder->saved(), home.path() / ".claude/skills/pdf-tools");
}

// A folder dialog can stay open while the user picks another host. Its request belongs to the host
// it was made for, so an answer to it after the change may neither install nor report anything.
TEST_F(SkillFinderTest, AFolderChosenAfterTheHostChangedIsIgnored) {
    const test::TemporaryFolder home;
    finder->prepare("r1", "v1");
    ASSERT_TRUE(idle());
    const auto request = finder->folderRequest();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->message, request->start
                                    ? "选中 ~/.agents/skills。如缺少 skills 子目录，可选中其上一级 "
                                      ".agents 文件夹，自动创建 skills/pdf-tools。"
                                    : "选中宿主的 skills 文件夹。将新建 pdf-tools 子目录，保留已有文件。");
    finder->setHost("generic");
    finder->folderChosen(*request, home.path() / "skills");
    EXPECT_TRUE(finder->progress()->empty());
    EXPECT_EQ(*finder->saved(), std::nullopt);
    // The package outlives the change of host, so a new request is available without another
    // preparation.
    const auto generic = finder->folderRequest();
    ASSERT_TRUE(generic.has_value());
    EXPECT_EQ(generic->message, "选中宿主的 skills 文件夹。将新建 pdf-tools 子目录，保留已有文件。");
    // The finder knows no usual folder for a generic host, so the dialog gets no place to start
    // from, and any skills folder is taken as it is.
    EXPECT_FALSE(generic->start.has_value());
    finder->folderChosen(*generic, home.path() / "skills");
    ASSERT_TRUE(idle());
    EXPECT_EQ(*finder->saved(), home.path() / "skills/pdf-tools");
}

TEST_F(SkillFinderTest, AnUnsupportedHostCannotSave) {
    const test::TemporaryFolder home;
    // The guide lists "codex" and no other host, and the finder is set to "codexExisting". The
    // entry applies only if the two are treated as one host.
    skill.environments = {{{"id", "codex"}, {"status", "unsupported"}}};
    catalog->setGuide("r1", FakeCatalog::guideOf(skill));
    finder->setHost("codexExisting"); // counts as Codex
    finder->prepare("r1", "v1");
    ASSERT_TRUE(idle());
    EXPECT_TRUE(finder->unsupported());
    EXPECT_FALSE(finder->folderRequest().has_value());
    finder->save(home.path() / ".codex/skills");
    EXPECT_TRUE(finder->progress()->empty());
    // `save` stops before it creates anything, including the folders above the target.
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".codex"));
    finder->setHost("claudeCode");
    // The guide says nothing about this host. Not being listed is different from being listed as
    // unsupported, and does not block the install.
    EXPECT_FALSE(finder->unsupported());
}

} // namespace
} // namespace ostrel
