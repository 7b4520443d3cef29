// The installed list's model with its calls replaced: states arrive row by row, guides are read at most
// once an hour, and what a row offers follows its state.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "skills/InstalledSkills.h"
#include "support/TestMainThread.h"

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using State = InstalledSkills::State;
using Verification = InstalledSkill::Verification;

// The name gives both the resource id and the folder, so the replaced calls can recognise a record
// by any of them. Fields not listed keep their defaults.
InstallRecord record(const std::string& name, const std::string& commit, const std::string& at) {
    return {.resourceId = "r-" + name,
            .name = name,
            .commit = commit,
            .folder = "/home/u/.agents/skills/" + name,
            .installedAt = at};
}

// Replaces what the model would read from disk and network with members a test can change. The
// calls refer to this fixture, and each model is a local of its test, so it is gone before the
// members are.
class InstalledSkillsTest : public ::testing::Test {
protected:
    InstalledSkillsTest() {
        // Given newest first, the order in which the rows are expected.
        listing.entries = {
            {"3.json", record("fresh", std::string(40, 'a'), "2026-12-03")},
            {"2.json", record("edited", std::string(40, 'b'), "2026-12-02")},
            {"1.json", record("deleted", std::string(40, 'c'), "2026-12-01")},
        };
        // One record for each state, found by name. verify looks them up with at, so a record
        // added to the listing needs a state here or the lookup throws.
        states["fresh"] = Verification{.state = Verification::State::intact};
        states["edited"] = Verification{.state = Verification::State::changed, .added = {"notes.md"}};
        states["deleted"] = Verification{.state = Verification::State::gone};
    }

    // Only the folder named fresh has a previous version to go back to. rollback and finder stay
    // empty, because no test here reaches them.
    InstalledSkills::Calls calls() {
        return {
            .list = [this] { return listing; },
            .verify = [this](const InstallRecord& r) -> Result<Verification> { return states.at(r.name); },
            .previousKept = [](const std::filesystem::path& folder) { return folder.filename() == "fresh"; },
            .guide = [this](const std::string& id, std::stop_token) -> Result<InstallGuide> {
                // Raised before the guide is returned, so a test can see the new count while the
                // result is still on its way.
                ++guideReads;
                InstallGuide guide;
                guide.id = id;
                // fresh was installed from commit aaa... and its guide names fff..., which makes
                // it outdated. edited was installed from bbb..., the same as its guide, so it is
                // up to date.
                guide.source.commit = id == "r-fresh" ? std::string(40, 'f') : std::string(40, 'b');
                return guide;
            },
            .rollback = {},
            .remove = [](const InstallRecord&) -> Result<Verification> { return Verification{}; },
            .forget = [this](const std::string& file) -> Result<void> {
                forgotten.push_back(file);
                return {};
            },
            .now = [this] { return clock; },
            .finder = {},
        };
    }

    const InstalledSkills::Row& row(const InstalledSkills& model, const std::string& name) {
        for (const auto& each : *model.rows())
            if (each.record.name == name)
                return each;
        // A missing row ends the test with its name instead of giving checks something meaningless
        // to look at.
        throw std::runtime_error("no row " + name);
    }

    // An empty list would pass the check for rows still being verified, so it is excluded first.
    // This does not promise that guide results have arrived, only that one was asked for and
    // nothing is queued now; tests that need outdated wait for it separately.
    bool settled(const InstalledSkills& model) {
        return !model.rows()->empty() &&
               std::ranges::none_of(*model.rows(),
                                    [](const auto& r) { return r.state == State::checking; }) &&
               guideReads.load() > 0 && mainThread.pending() == 0;
    }

    test::TestMainThread mainThread;
    InstallLedger::Listing listing;
    std::map<std::string, Verification> states;
    // Atomic so that it can be raised on a worker thread while the test polls it.
    std::atomic<int> guideReads = 0;
    std::vector<std::string> forgotten;
    // Moves only when a test adds to it, so an hour passes without waiting.
    std::chrono::steady_clock::time_point clock{};
};

TEST_F(InstalledSkillsTest, StatesArriveIntoTheRowsNewestFirst) {
    InstalledSkills model(mainThread, calls());
    model.refresh();
    ASSERT_TRUE(mainThread.drainUntil([&] { return settled(model); }, 30s));
    // Waits for the guide's answer, which may come after the rows have settled. The return value
    // is not needed, as the check on outdated below reports a failure.
    mainThread.drainUntil([&] { return row(model, "fresh").outdated; }, 30s);
    std::vector<std::string> order;
    for (const auto& each : *model.rows())
        order.push_back(each.record.name);
    EXPECT_EQ(order, (std::vector<std::string>{"fresh", "edited", "deleted"}));

    const auto& fresh = row(model, "fresh");
    EXPECT_EQ(fresh.stateText(), "完好");
    EXPECT_TRUE(fresh.outdated);
    // Update is offered because the guide names another commit, and rollback because a previous
    // version is kept.
    EXPECT_TRUE(fresh.canUpdate() && fresh.canRollback() && fresh.canRemove() && fresh.canReveal());
    EXPECT_FALSE(fresh.canForget() || fresh.canShowChanges());

    const auto& edited = row(model, "edited");
    EXPECT_EQ(edited.stateText(), "已改动");
    EXPECT_FALSE(edited.outdated) << "its guide names the installed commit";
    EXPECT_EQ(edited.verification.added, std::vector<std::string>{"notes.md"});
    EXPECT_TRUE(edited.canShowChanges());
    EXPECT_FALSE(edited.canUpdate() || edited.canRemove() || edited.canRollback() || edited.canForget());

    const auto& deleted = row(model, "deleted");
    EXPECT_EQ(deleted.stateText(), "目录已不存在");
    EXPECT_TRUE(deleted.canForget());
    EXPECT_FALSE(deleted.canReveal() || deleted.canUpdate() || deleted.canRemove());
}

TEST_F(InstalledSkillsTest, AGuideIsReadAtMostOnceAnHour) {
    InstalledSkills model(mainThread, calls());
    model.refresh();
    ASSERT_TRUE(
        mainThread.drainUntil([&] { return settled(model) && guideReads == 2; }, 30s)); // gone: not asked
    mainThread.drainUntil([&] { return row(model, "fresh").outdated; }, 30s);

    // Counted from the first read, 59 minutes is still within the hour, so the total stays at 2.
    clock += 59min;
    model.refresh();
    mainThread.drainUntil([&] { return mainThread.pending() == 0 && settled(model); }, 30s);
    EXPECT_EQ(guideReads, 2);
    EXPECT_TRUE(row(model, "fresh").outdated) << "the guide read before still counts";

    // Now 61 minutes after the first read, both guides are read again: 2 + 2 = 4. The refresh at
    // 59 minutes must not have restarted the hour, or this one would read nothing.
    clock += 2min;
    model.refresh();
    EXPECT_TRUE(mainThread.drainUntil([&] { return guideReads == 4; }, 30s));
}

TEST_F(InstalledSkillsTest, RemoveAndForgetTakeTheirRowAway) {
    InstalledSkills model(mainThread, calls());
    model.refresh();
    ASSERT_TRUE(mainThread.drainUntil([&] { return settled(model); }, 30s));
    // Rows are addressed by folder, while the forget call receives the record's file name. The
    // request for the intact row must leave no trace in forgotten.
    model.forget("/home/u/.agents/skills/fresh"); // intact: not forgotten
    model.forget("/home/u/.agents/skills/deleted");
    EXPECT_EQ(forgotten, std::vector<std::string>{"1.json"});
    model.remove("/home/u/.agents/skills/fresh");
    // The row is marked busy before remove returns; the removal itself finishes later, through the
    // main thread.
    EXPECT_EQ(row(model, "fresh").busy, InstalledSkills::removing);
    ASSERT_TRUE(mainThread.drainUntil([&] { return model.rows()->size() == 1; }, 30s));
    EXPECT_EQ(model.rows()->front().record.name, "edited");
    // Removing a Skill also drops its record, through the same call that forget uses, which adds
    // 3.json after 1.json.
    EXPECT_EQ(forgotten, (std::vector<std::string>{"1.json", "3.json"}));
}

} // namespace
} // namespace ostrel
