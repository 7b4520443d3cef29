// update, rollback and forget over real installs from the fake GitHub, on the archive road (the guide pins
// the commit in lower case) and the listing road (in capitals, resolved through the REST API).
#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Program.h"
#include "PublishedSkill.h"
#include "Snapshot.h"
#include "base/Settings.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using test::FakeCatalog;
using test::runSkill;

// Compared in two forms: alone as the last error line for a single folder, and after the folder's
// name and a colon under --all.
const std::string refused = "目录与安装记录不一致，未更新任何文件。";

using test::snapshot;

// Only publishSecond() looks at this value, so the two roads part at the second commit and not at
// the first install.
enum class Road { archive, listing };

class UpdateCommands : public test::PublishedSkill, public ::testing::WithParamInterface<Road> {
protected:
    // Gives the Skill a second file below a subfolder, which publishSecond() edits and one
    // tampering case replaces by a link.
    void writeMoreFiles() override { repository.write("pdf/docs/guide.md", "Guide\n"); }

    // The installed folder is called "pdf-tools", while the repository keeps the Skill under
    // "pdf". EXPECT is used because ASSERT cannot return from a function that has a result; a
    // failed install is recorded and the test goes on.
    fs::path install(const fs::path& skills) {
        const auto outcome = runSkill({"install", "--host", "codex", "--dir", skills.string(), "r1"});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        return skills / "pdf-tools";
    }

    // Publishes a second commit (one file changed, one added) and points the guide at it, spelled for
    // the road under test. Returns the new commit.
    std::string publishSecond() {
        // The commit is made once and remembered, since the tampering test calls this in each
        // round. Publishing and moving the guide are repeated, because publishFirst() has turned
        // the guide back in between.
        if (second_.empty()) {
            repository.write("pdf/docs/guide.md", "Guide, second edition\n");
            repository.write("pdf/docs/more.md", "More\n");
            second_ = repository.commit();
        }
        auto moved = skill;
        moved.commit = second_;
        // Comes back as guideVersionId in the update report and as versionId in the list.
        moved.version = "v2";
        github->publish("octo/tools", repository.folder());
        // Only the guide's copy is put in capitals. The returned commit keeps its own spelling, so
        // comparing it with a report on the listing road also checks that the program records the
        // resolved commit and not the guide's spelling.
        auto spelled = moved;
        if (GetParam() == Road::listing)
            std::ranges::transform(spelled.commit, spelled.commit.begin(),
                                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        catalog->setGuide("r1", FakeCatalog::guideOf(spelled));
        return moved.commit;
    }

    // Points the guide at the first commit again, so that the next install is an older one.
    void publishFirst() { catalog->setGuide("r1", FakeCatalog::guideOf(skill)); }

    // Where replaced versions wait for a rollback: in the data folder, outside the folder that
    // holds the Skills.
    fs::path previous() const { return data.path() / Settings::current().appId / "previous-versions"; }

    // Holds the installed Skills apart from `data`, so a test can compare the files and the
    // records separately.
    test::TemporaryFolder home;

private:
    std::string second_;
};

// Follows one folder through install, update, rollback and a second rollback, checking files and
// record after the first three.
TEST_P(UpdateCommands, UpdateSwapsInTheNewCommitKeepsTheOldAndRollsBack) {
    const auto folder = install(home.path() / ".agents/skills");
    // Kept from before the update, to prove later that the rollback restores each entry and leaves
    // no added file such as docs/more.md behind.
    const auto first = snapshot(folder);
    const auto second = publishSecond();

    const auto updated = runSkill({"update", "--yes", "--json", folder.string()});
    ASSERT_EQ(updated.status, 0) << updated.err;
    const auto report = ordered_json::parse(updated.out);
    EXPECT_EQ(report["state"], "updated");
    // `commit` is the first commit, from the fixture; `second` is the one just published.
    EXPECT_EQ(report["installedCommit"], commit);
    EXPECT_EQ(report["commit"], second);
    EXPECT_EQ(report["guideVersionId"], "v2");
    EXPECT_TRUE(report["findings"].is_array());
    EXPECT_EQ(snapshot(folder)["docs/more.md"], "file: More\n");
    EXPECT_EQ(snapshot(folder)["docs/guide.md"], "file: Guide, second edition\n");
    // verify compares the folder with its record, so success here means that files and record
    // moved to the new commit together.
    EXPECT_EQ(runSkill({"verify", folder.string()}).status, 0);
    const auto listed = ordered_json::parse(runSkill({"list", "--json"}).out)["records"];
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["commit"], second);
    EXPECT_EQ(listed[0]["versionId"], "v2");
    // On the listing road the guide still spells the commit in capitals, so an empty array also
    // shows that the spelling alone does not make a Skill outdated.
    EXPECT_EQ(ordered_json::parse(runSkill({"outdated", "--json"}).out), ordered_json::array());
    // Nothing of the exchange is left beside the Skill; the old version waits in the data folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(home.path() / ".agents/skills"), fs::directory_iterator()),
              1);
    EXPECT_EQ(std::distance(fs::directory_iterator(previous()), fs::directory_iterator()), 1);

    const auto back = runSkill({"rollback", "--json", folder.string()});
    ASSERT_EQ(back.status, 0) << back.err;
    // ordered_json keeps members in order and compares them in that order, so the sequence of the
    // fields is checked too.
    EXPECT_EQ(ordered_json::parse(back.out), ordered_json({{"folder", folder.string()},
                                                           {"state", "restored"},
                                                           {"commit", commit},
                                                           {"replacedCommit", second}}));
    EXPECT_EQ(snapshot(folder), first);
    EXPECT_EQ(runSkill({"verify", folder.string()}).status, 0);
    EXPECT_EQ(ordered_json::parse(runSkill({"list", "--json"}).out)["records"][0]["commit"], commit);
    // The first rollback kept the version it replaced, so a second one goes forward again and
    // names the first ten characters of the second commit.
    const auto people = runSkill({"rollback", folder.string()});
    EXPECT_EQ(people.out, "已恢复 " + folder.string() + " 的上一版本（提交 " + second.substr(0, 10) + "）\n");
}

struct Tampering {
    const char* what;
    std::function<void(const fs::path&)> change;
    // Includes the two leading spaces, because the test looks for it as a whole line between two
    // line breaks.
    std::string line; // what the report names
};

// Each case alters an installed Skill in one way, then checks that update refuses in both output
// forms and leaves the Skills folder as it was.
TEST_P(UpdateCommands, UpdateRefusesAChangedAddedOrLinkedFileAndWritesNothing) {
    const Tampering cases[] = {
        {"a file edited", [](const fs::path& f) { std::ofstream(f / "SKILL.md", std::ios::app) << "more"; },
         "  已修改：SKILL.md"},
        {"a file added", [](const fs::path& f) { std::ofstream(f / "docs/mine.md") << "my notes"; },
         "  新增：docs/mine.md"},
        {"a file replaced by a link",
         [](const fs::path& f) {
             // create_symlink() fails on an existing name, so the file goes first. The link leads
             // outside the Skill; snapshot() notes its target without reading through it.
             fs::remove(f / "docs/guide.md");
             fs::create_symlink("/etc/passwd", f / "docs/guide.md");
         },
         "  链接或特殊文件：docs/guide.md"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder of its own for each round, "0/.agents/skills" and so on, keeps the changes of
        // one case out of the next.
        const auto skills = home.path() / std::to_string(round++) / ".agents/skills";
        // From the second round on the guide still names the second commit, and installing that
        // would leave nothing to update.
        publishFirst();
        const auto folder = install(skills);
        c.change(folder);
        publishSecond();
        // Taken after the tampering and the publishing, so a difference found later can come only
        // from the update command.
        const auto before = snapshot(skills);
        const auto records = snapshot(data.path());

        const auto outcome = runSkill({"update", "--yes", folder.string()});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.lastErrorLine(), refused);
        EXPECT_TRUE(outcome.out.starts_with(folder.string() + "：与安装记录不一致\n")) << outcome.out;
        EXPECT_NE(outcome.out.find("\n" + c.line + "\n"), std::string::npos) << outcome.out;
        EXPECT_EQ(snapshot(skills), before);
        EXPECT_EQ(snapshot(data.path()), records);

        // The same folder serves again for the JSON form, since the first refusal changed nothing
        // in it.
        const auto json = runSkill({"update", "--yes", "--json", folder.string()});
        EXPECT_EQ(json.status, 1);
        const auto report = ordered_json::parse(json.out);
        EXPECT_EQ(report["state"], "refused");
        EXPECT_EQ(report["verification"]["state"], "changed");
        EXPECT_EQ(snapshot(skills), before);
    }
}

// One folder has a file of the user's own and the other is untouched: the refusal must not stop
// the other update, yet the whole run still ends with 1.
TEST_P(UpdateCommands, UpdateAllReportsARefusalAndASuccess) {
    const auto kept = install(home.path() / "a/.agents/skills");
    const auto moved = install(home.path() / "b/.agents/skills");
    std::ofstream(kept / "notes.md") << "mine";
    const auto second = publishSecond();

    const auto outcome = runSkill({"update", "--all", "--yes", "--json"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.lastErrorLine(), "1 个 Skill 未能更新，其余已处理。");
    EXPECT_NE(outcome.err.find(kept.string() + "：" + refused + "\n"), std::string::npos) << outcome.err;
    auto reports = ordered_json::parse(outcome.out);
    ASSERT_EQ(reports.size(), 2u);
    // Keyed by folder, so the test does not depend on the order in which the program handles the
    // two.
    std::map<std::string, ordered_json> byFolder;
    for (const auto& report : reports)
        byFolder[report["folder"]] = report;
    EXPECT_EQ(byFolder[kept.string()]["state"], "refused");
    EXPECT_EQ(byFolder[kept.string()]["verification"]["added"], ordered_json::array({"notes.md"}));
    EXPECT_EQ(byFolder[moved.string()]["state"], "updated");
    EXPECT_EQ(byFolder[moved.string()]["commit"], second);
    // The refused folder keeps the first edition, while the other one has the second.
    EXPECT_EQ(snapshot(kept)["docs/guide.md"], "file: Guide\n");
    EXPECT_EQ(snapshot(moved)["docs/guide.md"], "file: Guide, second edition\n");

    // Once the change is gone, a second run updates the rest and finds the other current.
    fs::remove(kept / "notes.md");
    const auto again = runSkill({"update", "--all", "--yes"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("已更新 " + kept.string()), std::string::npos) << again.out;
    EXPECT_NE(again.out.find(moved.string() + "：已是资源库当前描述的提交。\n"), std::string::npos)
        << again.out;
}

INSTANTIATE_TEST_SUITE_P(BothRoads, UpdateCommands, ::testing::Values(Road::archive, Road::listing),
                         [](const auto& info) {
                             // Becomes the last part of the test name, so a failure shows which
                             // road it was on.
                             return info.param == Road::archive ? "Archive" : "Listing";
                         });

// Rules that do not depend on how the guide spells the commit, so they run once and not per road.
class UpdateRules : public test::PublishedSkill {
protected:
    test::TemporaryFolder home;
};

TEST_F(UpdateRules, AskWithoutATerminalAndRefuseWhatCannotBeDone) {
    const auto skills = home.path() / ".agents/skills";
    ASSERT_EQ(runSkill({"install", "--dir", skills.string(), "r1"}).status, 0);
    const auto folder = skills / "pdf-tools";
    // Status 2 answers a command line that names neither a folder nor --all, and the next one,
    // which gives both.
    EXPECT_EQ(runSkill({"update"}).status, 2);
    EXPECT_EQ(runSkill({"update", "--all", folder.string()}).status, 2);

    // Runs without --yes and still succeeds: when the guide names the installed commit there is
    // nothing to confirm.
    const auto current = runSkill({"update", folder.string()});
    EXPECT_EQ(current.status, 0) << current.err;
    EXPECT_EQ(current.out, folder.string() + "：已是资源库当前描述的提交。\n");
    // No update has replaced anything yet, so there is no earlier version to go back to.
    const auto nothingKept = runSkill({"rollback", folder.string()});
    EXPECT_EQ(nothingKept.status, 1);
    EXPECT_EQ(nothingKept.lastErrorLine(), "没有保留这个目录的上一版本。");

    repository.write("pdf/SKILL.md", test::skillFile("pdf-tools") + "\nMore.\n");
    auto moved = skill;
    moved.commit = repository.commit();
    github->publish("octo/tools", repository.folder());
    catalog->setGuide("r1", FakeCatalog::guideOf(moved));
    const auto before = snapshot(home.path());
    // In file mode standard input is /dev/null, so nobody can answer. The program must refuse with
    // a hint instead of waiting or taking silence for consent.
    const auto unasked = runSkill({"update", folder.string()});
    EXPECT_EQ(unasked.status, 1);
    EXPECT_EQ(unasked.lastErrorLine(), "更新需要确认：请在终端中回答，或加上 --yes。");
    EXPECT_EQ(snapshot(home.path()), before);
}

// Ctrl-C at the question or while the new version downloads ends the program with 130 and leaves the
// installed version, its record and the data folder as they were.
TEST_F(UpdateRules, CtrlCEndsAnUpdateWith130AndLeavesTheInstalledVersionAndItsRecord) {
    const auto skills = home.path() / ".agents/skills";
    ASSERT_EQ(runSkill({"install", "--dir", skills.string(), "r1"}).status, 0);
    const auto folder = skills / "pdf-tools";
    repository.write("pdf/SKILL.md", test::skillFile("pdf-tools") + "\nMore.\n");
    auto moved = skill;
    moved.commit = repository.commit();
    github->publish("octo/tools", repository.folder());
    catalog->setGuide("r1", FakeCatalog::guideOf(moved));
    // Both snapshots precede the first interruption and serve for both halves of the test, so
    // leftovers of either run would show.
    const auto installed = snapshot(home.path());
    const auto records = snapshot(data.path());

    {
        test::RunningSkill asking({"update", folder.string()}, test::ErrorOutput::terminal);
        // The signal must arrive while the question is open, so the test first waits for its text.
        // The limit is wide because the program fetches the new version before it asks.
        ASSERT_TRUE(asking.waitForError("[y/N]", std::chrono::seconds(60)));
        asking.signal(SIGINT);
        // Before the fix the interruption waited for an answer: give one, so that the test ends either way.
        if (!asking.endsWithin(std::chrono::seconds(20)))
            asking.type("\n");
        const auto outcome = asking.finish();
        // 130 is 128 plus 2, the number of SIGINT. The program has to exit with it by itself;
        // being killed by the signal would give -1.
        EXPECT_EQ(outcome.status, 130) << outcome.err;
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(snapshot(home.path()), installed);
        EXPECT_EQ(snapshot(data.path()), records);
    }

    const auto archive = test::FakeGitHub::archivePath("octo/tools", moved.commit);
    // Set before the program starts, so that its download hangs and the signal is sure to arrive
    // in the middle of it.
    github->stall(archive);
    test::RunningSkill downloading({"update", "--yes", "--json", folder.string()});
    // The question's run read the archive once already.
    ASSERT_TRUE(server().waitForRequests(archive, 2, std::chrono::seconds(10)));
    downloading.signal(SIGINT);
    const auto outcome = downloading.finish();
    EXPECT_EQ(outcome.status, 130) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    // Here standard error is a file and --yes leaves out the question, so the interruption must
    // not print anything at all.
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(snapshot(home.path()), installed);
    EXPECT_EQ(snapshot(data.path()), records);
}

TEST_F(UpdateRules, ForgetTakesOnlyTheRecordOfAFolderThatIsGone) {
    const auto skills = home.path() / ".agents/skills";
    ASSERT_EQ(runSkill({"install", "--dir", skills.string(), "r1"}).status, 0);
    const auto folder = skills / "pdf-tools";
    // While the folder exists forget must refuse and touch nothing, as the Skill would otherwise
    // stay on disk without a record.
    const auto present = runSkill({"forget", folder.string()});
    EXPECT_EQ(present.status, 1);
    EXPECT_EQ(present.lastErrorLine(), "目录仍在，只能忘记目录已不存在的安装记录；要删除它请用 remove。");
    EXPECT_TRUE(fs::exists(folder / "SKILL.md"));

    // Deleted without the program's knowledge, which leaves a record that points to nothing.
    fs::remove_all(folder);
    const auto forgotten = runSkill({"forget", "--json", folder.string()});
    EXPECT_EQ(forgotten.status, 0) << forgotten.err;
    EXPECT_EQ(ordered_json::parse(forgotten.out),
              ordered_json({{"folder", folder.string()}, {"state", "forgotten"}}));
    EXPECT_EQ(runSkill({"list"}).out, "还没有安装记录。\n");
    // A second forget finds no record, which confirms that the first one really took it away.
    EXPECT_EQ(runSkill({"forget", folder.string()}).lastErrorLine(), "没有找到这个目录的安装记录。");
}

} // namespace
} // namespace ostrel
