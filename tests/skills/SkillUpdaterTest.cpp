// The update's exchange, its refusals and its crash safety, on real folders: a child process is killed at
// each moment of an update, and the next start must find one complete version and the record of it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GitRepository.h"
#include "catalog/InstallGuide.h"
#include "skills/InstallLedger.h"
#include "skills/InstalledSkill.h"
#include "skills/SkillInstaller.h"
#include "skills/SkillUpdater.h"
#include "support/TemporaryFolder.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// Both versions share name, repository and path, so they compete for the same installed folder;
// only the commit and the text of docs/guide.md tell them apart.
SkillPackage version(const std::string& commit, const std::string& guide) {
    return {.name = "pdf-tools",
            .repository = "octo/tools",
            .path = "pdf",
            .commit = commit,
            .files = {{"SKILL.md", test::skillFile("pdf-tools")}, {"docs/guide.md", guide}}};
}

const SkillPackage older = version(std::string(40, 'a'), "Guide\n");
// The newer version changes one file, adds one in a new folder and drops none.
const SkillPackage newer = [] {
    auto package = version(std::string(40, 'b'), "Guide, second edition\n");
    package.files["scripts/run.sh"] = "#!/bin/sh\necho pdf\n";
    return package;
}();

// Maps each regular file's path relative to the folder to its bytes, the shape of
// SkillPackage::files, so the two compare directly. Empty folders leave no trace in the result.
std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[fs::relative(entry.path(), folder).string()] =
                std::string(std::istreambuf_iterator<char>(in), {});
        }
    return files;
}

// Looks only at the folder's direct entries, and a folder that does not exist counts as having
// none. Directory order is unspecified, so the tests compare against at most one name.
std::vector<std::string> hidden(const fs::path& folder) {
    std::vector<std::string> names;
    if (fs::exists(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().starts_with("."))
                names.push_back(entry.path().filename().string());
    return names;
}

// Each test starts with the older version installed on disk and its matching record in the ledger,
// all below one temporary folder.
class SkillUpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = SkillInstaller().install(older, skills(), {}).value();
        installed = record(older);
        // The member keeps describing the older version for the whole test. Once an exchange has
        // succeeded, the tests take the current record from onlyRecord() instead.
        ASSERT_TRUE(ledger().write(installed));
    }

    fs::path skills() const { return temporary.path() / "home/.agents/skills"; }
    InstallLedger ledger() const { return InstallLedger(temporary.path() / "data/installed-skills"); }
    // Every call builds a new updater over a new ledger, so whatever one call learns from another
    // has to come from disk, as it would after a restart.
    SkillUpdater updater(SkillUpdater::Hooks hooks = {}) const {
        return SkillUpdater(ledger(), temporary.path() / "data/previous-versions", std::move(hooks));
    }
    InstallRecord record(const SkillPackage& package) const {
        InstallGuide guide;
        guide.id = "r1";
        // The version id is the first two characters of the commit, "aa" for the older package and
        // "bb" for the newer, which lets a test see which record came back.
        guide.versionId = package.commit.substr(0, 2);
        guide.displayName = "PDF 工具";
        return InstallRecord::of(package, guide, "codex", skills() / "pdf-tools");
    }
    // The one record the ledger lists, which must describe the folder exactly.
    InstallRecord onlyRecord() const {
        const auto listing = ledger().list();
        EXPECT_EQ(listing.entries.size(), 1u);
        EXPECT_TRUE(listing.damaged.empty());
        // ASSERT macros cannot be used in a function that returns a value, so an empty listing
        // returns here before front() would be undefined.
        if (listing.entries.empty())
            return {};
        const auto& found = listing.entries.front().record;
        const auto verification = InstalledSkill::verify(found);
        EXPECT_TRUE(verification && verification->intact());
        return found;
    }

    test::TemporaryFolder temporary;
    fs::path folder;
    InstallRecord installed;
};

TEST_F(SkillUpdaterTest, ExchangesTheFoldersKeepsTheOldVersionAndRollsBackAndForth) {
    const auto updated = updater().update(installed, newer, record(newer), {});
    ASSERT_TRUE(updated) << updated.error().description();
    EXPECT_TRUE(updated->replaced);
    EXPECT_EQ(contents(folder), newer.files);
    EXPECT_EQ(onlyRecord().commit, newer.commit);
    EXPECT_EQ(hidden(skills()), std::vector<std::string>{});
    const auto kept = updater().previous(folder);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->commit, older.commit);

    const auto back = updater().rollback(onlyRecord(), {});
    ASSERT_TRUE(back) << back.error().description();
    EXPECT_EQ(contents(folder), older.files);
    EXPECT_EQ(onlyRecord().commit, older.commit);
    // The rollback must restore the record's other fields along with the commit: "aa" was set when
    // the older version was recorded.
    EXPECT_EQ(onlyRecord().versionId, "aa");
    // The version it replaced is kept in turn: one more rollback goes forward again.
    ASSERT_TRUE(updater().rollback(onlyRecord(), {}));
    EXPECT_EQ(contents(folder), newer.files);
    EXPECT_EQ(onlyRecord().commit, newer.commit);
}

TEST_F(SkillUpdaterTest, RefusesAFolderThatDiffersAndWritesNothing) {
    // The temporary stream closes at the end of this statement, so the note is on disk before the
    // snapshot below is taken.
    std::ofstream(folder / "docs/mine.md") << "my notes";
    // The snapshot covers the whole temporary tree, so a changed record or a newly kept version
    // would show as well as a change in the Skill's folder.
    const auto before = contents(temporary.path());
    const auto refused = updater().update(installed, newer, record(newer), {});
    // A refusal for local changes is a successful result with replaced set to false and the
    // differences in verification, not an error.
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->replaced);
    EXPECT_EQ(refused->verification.added, std::vector<std::string>{"docs/mine.md"});
    EXPECT_EQ(contents(temporary.path()), before);
    // contents() sees files only, so an empty staging folder has to be looked for separately.
    EXPECT_EQ(hidden(skills()), std::vector<std::string>{});
    EXPECT_EQ(hidden(ledger().folder()), std::vector<std::string>{});
    EXPECT_FALSE(updater().previous(folder));
}

TEST_F(SkillUpdaterTest, RollbackWithoutAKeptVersionOrWithADamagedOneIsRefused) {
    EXPECT_EQ(updater().rollback(installed, {}).error().description(), SkillUpdater::nothingKept);
    ASSERT_TRUE(updater().update(installed, newer, record(newer), {}));
    // Searches by file name, so the test does not depend on how the kept versions are laid out.
    // Appending is enough to make the kept guide differ from its record.
    for (const auto& entry : fs::recursive_directory_iterator(temporary.path() / "data/previous-versions"))
        if (entry.path().filename() == "guide.md")
            std::ofstream(entry.path(), std::ios::app) << "edited";
    EXPECT_EQ(updater().rollback(onlyRecord(), {}).error().description(), SkillUpdater::keptDamaged);
    EXPECT_EQ(contents(folder), newer.files);
}

// Kills a child process at `moment` of an update, as a power cut or a crash would stop it.
void killedAt(const SkillUpdater& updater, const InstallRecord& installed, const InstallRecord& fresh,
              const std::string& moment) {
    // The child gets a copy of the memory but works on the same folders, so what it had written
    // when it died is what the parent then finds.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto& package = fresh.commit == newer.commit ? newer : older;
        const auto outcome = updater.update(installed, package, fresh, {});
        // _exit ends the child without running exit handlers or returning into the test runner.
        // Code 3 means the update returned a result, 4 an error.
        _exit(outcome ? 3 : 4); // reached only when the moment never came
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << moment << " never came (exit " << WEXITSTATUS(status) << ")";
    EXPECT_EQ(WTERMSIG(status), SIGKILL) << moment;
}

TEST_F(SkillUpdaterTest, AKillAtAnyMomentLeavesOneCompleteVersionAndItsRecord) {
    struct Moment {
        const char* name;
        bool replaced; // whether the next start finds the new version
    };
    // The rounds build on each other. The first three leave the older version in place, "swapped"
    // moves to the newer, "kept" goes back to the older and "recorded" ends on the newer, so both
    // directions are exercised.
    const Moment moments[] = {
        {"pending", false}, {"staging", false}, {"staged", false},
        {"swapped", true},  {"kept", true},     {"recorded", true},
    };
    for (const auto& moment : moments) {
        SCOPED_TRACE(moment.name);
        const auto start = onlyRecord();
        // The direction follows from what the previous round left on disk, not from the round's
        // position in the table.
        const auto& from = start.commit == older.commit ? older : newer;
        const auto& to = start.commit == older.commit ? newer : older;
        const std::string name = moment.name;
        // SIGKILL cannot be caught and runs no destructors, so nothing is tidied up on the way
        // out. Only the forked child runs an update with this hook.
        const auto dying = updater({.at = [name](std::string_view at) {
            if (at == name)
                raise(SIGKILL);
        }});
        killedAt(dying, start, record(to), name);

        // An updater without hooks plays the next start, and it alone must settle what the killed
        // child left behind.
        updater().reconcile();
        const auto found = onlyRecord();
        EXPECT_EQ(found.commit, (moment.replaced ? to : from).commit);
        EXPECT_EQ(contents(folder), (moment.replaced ? to : from).files);
        EXPECT_EQ(hidden(skills()), std::vector<std::string>{}) << "no staging folder is left";
        EXPECT_EQ(hidden(ledger().folder()), std::vector<std::string>{}) << "no pending record is left";
        if (moment.replaced) {
            // The replaced version must be kept even if the kill came at "swapped", straight after
            // the exchange, or the user could not roll back.
            const auto kept = updater().previous(folder);
            ASSERT_TRUE(kept);
            EXPECT_EQ(kept->commit, from.commit);
        }
    }
}

TEST_F(SkillUpdaterTest, ReconcileLeavesAnUpdateInProgressAlone) {
    // The returned value holds the lock that marks the writer as alive, so it must stay in a
    // variable while the first reconcile runs.
    auto pending = ledger().writePending(record(newer), "0F6B3F8E-0000-4000-8000-000000000000");
    ASSERT_TRUE(pending);
    updater().reconcile();
    EXPECT_EQ(hidden(ledger().folder()), std::vector<std::string>{pending->file});
    EXPECT_EQ(onlyRecord().commit, older.commit);
    pending->lock.reset(); // its writer is gone: now the folder decides, and it holds the old version
    updater().reconcile();
    // The pending record names the newer commit but the folder still holds the older files, so the
    // pending record is dropped and the ledger's own record stays.
    EXPECT_EQ(hidden(ledger().folder()), std::vector<std::string>{});
    EXPECT_EQ(onlyRecord().commit, older.commit);
}

} // namespace
} // namespace ostrel
