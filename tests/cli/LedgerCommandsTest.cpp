// list, verify, remove and outdated over real installs: ostrel-skill installs from the fake GitHub into
// temporary folders, with its install records in a temporary XDG data folder.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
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

// The last line of standard error when remove finds a folder that differs from its record. The
// differences themselves are listed on standard output.
const std::string notRemoved = "目录与安装记录不一致，未删除任何文件。";

using test::snapshot;

// Each test gets its own fixture object, and with it an empty home to install into. The
// installations are real runs of the program, so the tests see the records only as files or
// through the commands.
class LedgerCommands : public test::PublishedSkill {
protected:
    // With this file the published Skill has three files in two subfolders: SKILL.md,
    // docs/guide.md and scripts/run.sh. The counts and indexes in the tests depend on it.
    void writeMoreFiles() override { repository.write("pdf/docs/guide.md", "Guide\n"); }

    // The program keeps one file per installation here. The test works out the path from the same
    // application ID, below the data folder that it gives the program.
    fs::path records() const { return data.path() / Settings::current().appId / "installed-skills"; }

    // Installs the Skill into `skills` and returns the installed folder.
    fs::path install(const fs::path& skills, const std::string& host = "codex") {
        const auto outcome = runSkill({"install", "--host", host, "--dir", skills.string(), "r1"});
        // An ASSERT returns without a value, which a helper that returns a path cannot do. A
        // failed installation is recorded here, and the test goes on to its own checks.
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        return skills / "pdf-tools";
    }

    // Standard output is left unchecked on purpose: remove prints what has changed there before it
    // fails.
    static void expectFailure(const test::Outcome& outcome, const std::string& message) {
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.lastErrorLine(), message);
    }

    test::TemporaryFolder home;
};

TEST_F(LedgerCommands, AnInstallLeavesOneOwnerOnlyRecordOutsideTheSkillAndVerifiesIntact) {
    const auto folder = install(home.path() / ".agents/skills");
    // The default-constructed iterator marks the end, so this collects the folder's entries in
    // whatever order the system gives. One entry shows that no temporary file was left beside the
    // record.
    std::vector<fs::path> files(fs::directory_iterator(records()), {});
    ASSERT_EQ(files.size(), 1u);
    struct stat status {};
    ASSERT_EQ(::stat(files[0].c_str(), &status), 0);
    // The mask drops the file type and leaves the permission bits. 0600 lets nobody but the owner
    // read where Skills are installed.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    std::ifstream in(files[0]);
    const auto record = ordered_json::parse(in);
    EXPECT_EQ(record["folder"], folder.string());
    EXPECT_EQ(record["resourceId"], "r1");
    EXPECT_EQ(record["commit"], skill.commit);
    EXPECT_EQ(record["host"], "codex");
    // The files are listed in path order, so index 0 is SKILL.md, 1 is docs/guide.md and 2 is
    // scripts/run.sh.
    ASSERT_EQ(record["files"].size(), 3u);
    EXPECT_EQ(record["files"][0]["path"], "SKILL.md");
    // The record holds git's own ID of each file's content. rev-parse prints 40 hexadecimal digits
    // and a newline, and substr cuts the newline off.
    EXPECT_EQ(record["files"][0]["blob"],
              repository.git({"rev-parse", skill.commit + ":pdf/SKILL.md"}).substr(0, 40));
    // The script that git marks 100755 runs for its owner; everything else is read and write only.
    EXPECT_EQ(record["files"][2]["path"], "scripts/run.sh");
    EXPECT_EQ(record["files"][2]["mode"], "0700");
    EXPECT_EQ(record["files"][0]["mode"], "0600");
    // The modes written in the record have to be the modes on disk. verify compares the two, so a
    // difference here would make a fresh installation count as changed.
    EXPECT_EQ(fs::status(folder / "scripts/run.sh").permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(folder / "SKILL.md").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // Nothing but the Skill's own files in its folder.
    EXPECT_EQ(snapshot(folder).size(), 5u); // three files and two folders

    const auto listed = runSkill({"list", "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const auto list = ordered_json::parse(listed.out);
    ASSERT_EQ(list["records"].size(), 1u);
    EXPECT_EQ(list["records"][0]["state"], "present");
    // The list gives the record's bare file name, without the folder that holds it.
    EXPECT_EQ(list["records"][0]["record"], files[0].filename().string());
    EXPECT_EQ(list["damaged"], ordered_json::array());

    // The slash at the end must not matter. The record holds the folder without it, and the answer
    // below names it that way.
    const auto verified = runSkill({"verify", "--json", folder.string() + "/"});
    EXPECT_EQ(verified.status, 0) << verified.err;
    // The comparison includes the order of the fields and of the paths. Lists without entries are
    // printed as empty arrays, so a reader can rely on each being there.
    EXPECT_EQ(ordered_json::parse(verified.out),
              ordered_json::parse(R"({"folder": ")" + folder.string() + R"(", "state": "intact",
                  "unchanged": ["SKILL.md", "docs/guide.md", "scripts/run.sh"], "changed": [], "missing": [],
                  "added": [], "unsafe": [], "skipped": []})"));
    const auto people = runSkill({"verify", folder.string()});
    EXPECT_EQ(people.out, folder.string() + "：完好，与安装记录一致（3 个文件）\n");
}

// One way to disturb an installed Skill, and what has to be said about it. `change` gets the
// installed folder itself, and `paths` is the complete content of the named list, not just a part
// of it.
struct Tampering {
    const char* what;
    std::function<void(const fs::path&)> change;
    const char* list; // the verification's list that names it
    std::vector<std::string> paths;
    std::string line; // what verify prints for people
};

TEST_F(LedgerCommands, VerifyNamesEveryChangeAndRemoveRefusesItLeavingEveryByte) {
    // "Guide\n" and "Guido\n" are both 6 bytes long, so that row can only be caught by the
    // content. An added folder is named with a slash at the end, which tells it from a file.
    const Tampering cases[] = {
        {"a file edited",
         [](const fs::path& f) { std::ofstream(f / "SKILL.md", std::ios::app) << "more"; },
         "changed",
         {"SKILL.md"},
         "  已修改：SKILL.md"},
        {"a file edited to the same size",
         [](const fs::path& f) { std::ofstream(f / "docs/guide.md", std::ios::trunc) << "Guido\n"; },
         "changed",
         {"docs/guide.md"},
         "  已修改：docs/guide.md"},
        {"a file added",
         [](const fs::path& f) { std::ofstream(f / "docs/mine.md") << "my notes"; },
         "added",
         {"docs/mine.md"},
         "  新增：docs/mine.md"},
        {"a folder added",
         [](const fs::path& f) { fs::create_directory(f / "extra"); },
         "added",
         {"extra/"},
         "  新增：extra/"},
        {"a file deleted",
         [](const fs::path& f) { fs::remove(f / "scripts/run.sh"); },
         "missing",
         {"scripts/run.sh"},
         "  缺失：scripts/run.sh"},
        {"a script's executable bit removed",
         [](const fs::path& f) {
             // The content stays as it was and only the mode falls from 0700 to 0600, which has to
             // count as a change as well.
             fs::permissions(f / "scripts/run.sh", fs::perms::owner_read | fs::perms::owner_write);
         },
         "changed",
         {"scripts/run.sh"},
         "  已修改：scripts/run.sh"},
        {"a document made executable",
         [](const fs::path& f) {
             fs::permissions(f / "docs/guide.md", fs::perms::owner_exec, fs::perm_options::add);
         },
         "changed",
         {"docs/guide.md"},
         "  已修改：docs/guide.md"},
        {"a file replaced by a link",
         [](const fs::path& f) {
             fs::remove(f / "docs/guide.md");
             // The target exists and can be read. The entry still has to be reported as a link and
             // not as a file with other content.
             fs::create_symlink("/etc/passwd", f / "docs/guide.md");
         },
         "unsafe",
         {"docs/guide.md"},
         "  链接或特殊文件：docs/guide.md"},
        {"a folder replaced by a link",
         [](const fs::path& f) {
             // The real folder moves next to pdf-tools, so scripts/run.sh can still be reached
             // through the link with its right content. It has to be reported all the same.
             fs::rename(f / "scripts", f.parent_path() / "elsewhere");
             fs::create_directory_symlink(f.parent_path() / "elsewhere", f / "scripts");
         },
         "unsafe",
         {"scripts"},
         "  链接或特殊文件：scripts"},
    };
    int round = 0;
    for (const auto& c : cases) {
        // Each row gets a folder of its own, such as "0/.agents/skills". The disturbed
        // installations stay where they are because remove refuses them, and a second copy in the
        // same place would be refused too.
        const auto skills = home.path() / std::to_string(round++) / ".agents/skills";
        const auto folder = install(skills);
        c.change(folder);
        // Taken after the change and from the parent folder, so it also covers the "elsewhere"
        // that the last row moves out of the Skill.
        const auto before = snapshot(skills);

        const auto verified = runSkill({"verify", "--json", folder.string()});
        // A difference gives status 1 even though the JSON is complete, so a script can tell from
        // the status alone.
        EXPECT_EQ(verified.status, 1) << c.what;
        const auto found = ordered_json::parse(verified.out);
        EXPECT_EQ(found["state"], "changed") << c.what;
        EXPECT_EQ(found[c.list], ordered_json(c.paths)) << c.what;
        // One link leads to two reports: the link is unsafe, and the file behind it is missing
        // because links are not followed. Both sides of the comparison have to be text, since
        // comparing two char pointers would compare addresses.
        if (std::string(c.what) == "a folder replaced by a link") {
            EXPECT_EQ(found["missing"], ordered_json::array({"scripts/run.sh"})) << c.what;
        }
        // The newline closes the path, so "scripts" is not satisfied by a line that goes on with
        // "scripts/run.sh".
        EXPECT_NE(runSkill({"verify", folder.string()}).out.find(c.line + "\n"), std::string::npos) << c.what;

        const auto removed = runSkill({"remove", folder.string()});
        expectFailure(removed, notRemoved);
        EXPECT_NE(removed.out.find(c.line + "\n"), std::string::npos) << c.what;
        // One changed file holds back the whole removal. Deleting the unchanged ones first would
        // leave a broken Skill next to the person's edits.
        EXPECT_EQ(snapshot(skills), before) << c.what;
        EXPECT_EQ(runSkill({"verify", folder.string()}).status, 1) << c.what << ": the record was kept";
    }
}

TEST_F(LedgerCommands, RemoveDeletesExactlyWhatWasInstalled) {
    const auto skills = home.path() / ".agents/skills";
    const auto folder = install(skills);
    // A file that belongs to the person, beside the Skill. It has to outlive the removal, and the
    // shared skills folder with it.
    std::ofstream(skills / "beside.md") << "mine";
    const auto removed = runSkill({"remove", "--json", folder.string()});
    ASSERT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(ordered_json::parse(removed.out),
              ordered_json({{"folder", folder.string()}, {"state", "removed"}, {"files", 3}}));
    // Only the neighbour is left, so the Skill's emptied subfolders and its own folder are gone
    // along with the three files.
    EXPECT_EQ(snapshot(skills), (std::map<std::string, std::string>{{"beside.md", "file: mine"}}));
    EXPECT_EQ(ordered_json::parse(runSkill({"list", "--json"}).out)["records"], ordered_json::array());
    // The record went with the files, so a second removal finds nothing to act on and says so.
    expectFailure(runSkill({"remove", folder.string()}), "没有找到这个目录的安装记录。");
}

TEST_F(LedgerCommands, AFolderDeletedByHandListsAsGone) {
    const auto folder = install(home.path() / ".agents/skills");
    fs::remove_all(folder);
    const auto listed = runSkill({"list"});
    EXPECT_EQ(listed.status, 0);
    // The list shortens the commit to its first 10 characters, while the record keeps it in full.
    EXPECT_NE(listed.out.find(folder.string() + "  pdf-tools  提交 " + skill.commit.substr(0, 10)),
              std::string::npos);
    EXPECT_TRUE(listed.out.ends_with("  目录已不存在\n")) << listed.out;
    EXPECT_EQ(ordered_json::parse(runSkill({"list", "--json"}).out)["records"][0]["state"], "missing");
    const auto verified = runSkill({"verify", folder.string()});
    // list only reports a missing folder and ends with 0. verify was asked whether the Skill is
    // intact, so the same finding gives 1.
    EXPECT_EQ(verified.status, 1);
    EXPECT_EQ(verified.out, folder.string() + "：目录已不存在\n");
    // Installing it again replaces the stale record.
    install(folder.parent_path());
    const auto relisted = ordered_json::parse(runSkill({"list", "--json"}).out)["records"];
    // One entry instead of two: the folder decides which record an installation belongs to.
    ASSERT_EQ(relisted.size(), 1u);
    EXPECT_EQ(relisted[0]["state"], "present");
    fs::remove_all(folder);
    // Removing it takes only its record away.
    const auto removed = runSkill({"remove", folder.string()});
    // The files are already gone, so removing the record completes the work and counts as a
    // success.
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(removed.out, folder.string() + "：目录已不存在，已删除它的安装记录。\n");
    EXPECT_EQ(runSkill({"list"}).out, "还没有安装记录。\n");
}

TEST_F(LedgerCommands, AnAncestorReplacedByALinkIsNeitherFollowedNorRemoved) {
    const auto folder = install(home.path() / "a/.agents/skills");
    // After these two steps the old path still leads to the same unchanged files, but through a
    // link. A check that followed it would find everything intact, and remove would then delete
    // inside "b".
    fs::rename(home.path() / "a", home.path() / "b");
    fs::create_directory_symlink(home.path() / "b", home.path() / "a");
    // Taken once the link is in place, so the comparison at the end covers the link as well as the
    // files behind it.
    const auto before = snapshot(home.path());
    const std::string message = "安装目录的上级路径中有符号链接或普通文件，无法核对。";
    expectFailure(runSkill({"verify", folder.string()}), message);
    expectFailure(runSkill({"remove", folder.string()}), message);
    EXPECT_EQ(snapshot(home.path()), before);
}

TEST_F(LedgerCommands, ADamagedRecordIsNamedAndTheOthersStillList) {
    const auto first = install(home.path() / ".agents/skills");
    const auto second = install(home.path() / ".claude/skills", "claudeCode");
    std::vector<fs::path> files(fs::directory_iterator(records()), {});
    ASSERT_EQ(files.size(), 2u);
    // The folder's order is not defined, so either installation may be the damaged one. The checks
    // below go by files[0] and files[1] and do not assume which Skill each belongs to.
    const auto damaged = files[0];
    const auto size = fs::file_size(damaged);
    // Half of the file remains, which is cut-off JSON as an interrupted write could leave it.
    fs::resize_file(damaged, size / 2);

    const auto listed = runSkill({"list", "--json"});
    EXPECT_EQ(listed.status, 0);
    // The warning goes to standard error and the status stays 0, so one broken record does not
    // hide the readable ones.
    EXPECT_EQ(listed.err, "安装记录已损坏，已跳过：" + damaged.filename().string() + "\n");
    const auto list = ordered_json::parse(listed.out);
    EXPECT_EQ(list["damaged"], ordered_json::array({damaged.filename().string()}));
    ASSERT_EQ(list["records"].size(), 1u);
    EXPECT_EQ(list["records"][0]["record"], files[1].filename().string());

    // Newest first, once both are readable again.
    fs::remove(damaged);
    const auto third = install(home.path() / "x/.agents/skills");
    const auto again = ordered_json::parse(runSkill({"list", "--json"}).out)["records"];
    // The intact record and the new one. The damaged file was deleted above, so its Skill is no
    // longer listed although its folder still exists.
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0]["folder"], third.string());
    (void)first;
    (void)second;
}

TEST_F(LedgerCommands, OutdatedNamesTheInstallsWhoseGuideMovedToAnotherCommit) {
    const auto folder = install(home.path() / ".agents/skills");
    const auto current = runSkill({"outdated", "--json"});
    // The status is 0 here and also further down, where an installation is outdated. Whether
    // something moved is read from the output.
    EXPECT_EQ(current.status, 0) << current.err;
    EXPECT_EQ(ordered_json::parse(current.out), ordered_json::array());
    EXPECT_EQ(runSkill({"outdated"}).out, "已安装的 Skill 都是资源库当前描述的提交。\n");

    repository.write("pdf/docs/guide.md", "Guide, second edition\n");
    // A copy, so that `skill` keeps the commit that was installed. The expected entry below needs
    // the old and the new one side by side.
    auto moved = skill;
    moved.commit = repository.commit();
    moved.version = "v2";
    // The new commit is published before the guide names it, so the guide never points at an
    // archive that is not there.
    github->publish("octo/tools", repository.folder());
    catalog->setGuide("r1", FakeCatalog::guideOf(moved));
    const auto outdated = runSkill({"outdated", "--json"});
    EXPECT_EQ(outdated.status, 0) << outdated.err;
    EXPECT_EQ(ordered_json::parse(outdated.out), ordered_json::array({{
                                                     {"folder", folder.string()},
                                                     {"resourceId", "r1"},
                                                     {"name", "pdf-tools"},
                                                     {"installedCommit", skill.commit},
                                                     {"installedVersionId", "v1"},
                                                     {"guideCommit", moved.commit},
                                                     {"guideVersionId", "v2"},
                                                 }}));
    // Read only: the installed folder and its record are as they were.
    EXPECT_EQ(runSkill({"verify", folder.string()}).status, 0);
}

TEST_F(LedgerCommands, ARecordThatCannotBeWrittenIsAWarningAfterTheSuccess) {
    ::setenv("XDG_DATA_HOME", (data.path() / "not-a-folder").c_str(), 1);
    // A regular file stands where the data folder is expected, so no record folder can be made
    // below it. The program inherits the variable set above.
    std::ofstream(data.path() / "not-a-folder") << "a file where the data folder should be";
    const auto skills = home.path() / ".agents/skills";
    const auto outcome = runSkill({"install", "--dir", skills.string(), "r1"});
    // The Skill is on disk, so the run counts as a success and prints its path as usual. A script
    // that reads standard output is not disturbed by the warning.
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, (skills / "pdf-tools").string() + "\n");
    EXPECT_EQ(outcome.lastErrorLine(),
              "Skill 已安装，但未能保存安装记录，之后无法用 ostrel-skill 核对或删除它。");
    EXPECT_TRUE(fs::exists(skills / "pdf-tools/SKILL.md"));
}

TEST_F(LedgerCommands, RefusesWhatItCannotTell) {
    // verify knows a folder only by its record. Without one there is nothing to compare with,
    // whether the folder exists or not.
    expectFailure(runSkill({"verify", (home.path() / "nothing").string()}), "没有找到这个目录的安装记录。");
    EXPECT_EQ(runSkill({"list"}).out, "还没有安装记录。\n");
    const auto all = runSkill({"verify", "--all", "--json"});
    // With no records there is nothing that could differ, so --all ends with 0 and an empty array
    // instead of an error.
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.out, "[]\n");
}

// Housekeeping dotfiles beside a valid Skill: refused with their names, installed without them only when
// asked, and their absence is what the record expects.
class HiddenHousekeeping : public test::PublishedSkill {
protected:
    // Three hidden files, one of them in a hidden folder. The refusal counts four entries because
    // the folder is named too, while the later reports count only the three files.
    void writeMoreFiles() override {
        repository.write("pdf/.releaserc.json", "{}\n");
        repository.write("pdf/.gitignore", "node_modules\n");
        repository.write("pdf/.claude-plugin/plugin.json", "{}\n");
    }
    fs::path records() const { return data.path() / Settings::current().appId / "installed-skills"; }
    test::TemporaryFolder home;
};

TEST_F(HiddenHousekeeping, AreNamedInTheRefusalAndLeftOutByChoice) {
    const auto skills = home.path() / ".agents/skills";
    const std::string refusal = "Skill 包含隐藏文件、链接或不安全的路径：.claude-plugin 等 4 项。";
    const auto refused = runSkill({"install", "--dir", skills.string(), "r1"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.lastErrorLine(), refusal);
    // The way out is mentioned in the text above the refusal, which itself remains the last line.
    EXPECT_NE(refused.err.find("--skip-hidden"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(skills / "pdf-tools"));

    const auto json = runSkill({"install", "--json", "--dir", skills.string(), "r1"});
    EXPECT_EQ(json.status, 1);
    // With --json the refusal is also an object on standard output, where a failure otherwise
    // leaves nothing. All four paths are listed instead of the first one only, and "skippable"
    // tells a program that --skip-hidden would help.
    EXPECT_EQ(
        ordered_json::parse(json.out),
        ordered_json(
            {{"error", refusal},
             {"paths", {".claude-plugin", ".claude-plugin/plugin.json", ".gitignore", ".releaserc.json"}},
             {"skippable", true}}));

    const auto installed = runSkill({"install", "--skip-hidden", "--dir", skills.string(), "r1"});
    ASSERT_EQ(installed.status, 0) << installed.err;
    const auto folder = skills / "pdf-tools";
    EXPECT_EQ(installed.out, folder.string() + "\n");
    // The skipped files are named even though they were asked for, so nobody takes the copy for a
    // complete one. The path printed on standard output is not affected.
    EXPECT_NE(
        installed.err.find("已跳过 3 个隐藏文件：.claude-plugin/plugin.json、.gitignore、.releaserc.json\n"),
        std::string::npos)
        << installed.err;
    EXPECT_EQ(snapshot(folder).size(), 3u); // SKILL.md, scripts/ and scripts/run.sh

    std::vector<fs::path> files(fs::directory_iterator(records()), {});
    ASSERT_EQ(files.size(), 1u);
    std::ifstream in(files[0]);
    // The record remembers what was left out. Without this list, verify could not tell a skipped
    // file from one that was deleted later.
    EXPECT_EQ(ordered_json::parse(in)["skipped"],
              ordered_json({".claude-plugin/plugin.json", ".gitignore", ".releaserc.json"}));

    const auto verified = runSkill({"verify", "--json", folder.string()});
    EXPECT_EQ(verified.status, 0) << verified.out;
    const auto found = ordered_json::parse(verified.out);
    EXPECT_EQ(found["state"], "intact");
    // The skipped files are absent from the folder but not missing: they have a list of their own,
    // and the state stays intact.
    EXPECT_EQ(found["missing"], ordered_json::array());
    EXPECT_EQ(found["skipped"],
              ordered_json({".claude-plugin/plugin.json", ".gitignore", ".releaserc.json"}));
    // Two files were written here, SKILL.md and scripts/run.sh, as this fixture publishes no guide
    // document.
    EXPECT_EQ(runSkill({"verify", folder.string()}).out,
              folder.string() + "：完好，与安装记录一致（2 个文件，安装时跳过 3 个隐藏文件）\n");
    // The skipped files do not stand in the way of a removal: the folder matches its record, so it
    // is deleted whole.
    const auto removed = runSkill({"remove", folder.string()});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_FALSE(fs::exists(folder));
}

} // namespace
} // namespace ostrel
