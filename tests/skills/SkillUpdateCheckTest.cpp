// The start-up look at the installed Skills: the once-a-day rule on a clock the test sets, and the count
// of Skills with a newer version from records and guides the test gives.
#include <chrono>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "skills/SkillUpdateCheck.h"

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using Clock = SkillUpdateCheck::Clock;

TEST(SkillUpdateCheck, AsksTheCatalogueAtMostOnceADay) {
    const Clock::time_point now = Clock::from_time_t(1'800'000'000);
    const struct {
        const char* what;
        std::optional<Clock::time_point> last;
        bool due;
    } cases[] = {
        {"never asked", std::nullopt, true},
        {"asked a moment ago", now - 1s, false},
        {"asked this morning", now - 9h, false},
        {"asked a second short of a day ago", now - 24h + 1s, false},
        {"asked a day ago", now - 24h, true},
        {"asked last week", now - 24h * 7, true},
        {"asked at this very moment", now, false},
        // The clock was set back: a time ahead of now must not hold the notice off for days.
        {"asked in the future", now + 48h, true},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(SkillUpdateCheck::due(each.last, now), each.due) << each.what;
    }
}

InstallRecord record(const std::string& resource, const std::string& folder, char commit) {
    return {
        .resourceId = resource, .name = folder, .commit = std::string(40, commit), .folder = "/s/" + folder};
}

struct Catalogue {
    // The commit each resource's guide names; a resource that is absent cannot be read.
    std::map<std::string, std::string> guides;
    std::vector<std::string> present;
    InstallLedger::Listing listing;
    std::map<std::string, int> reads;

    SkillUpdateCheck::Calls calls() {
        return {
            .reconcile = {},
            .list = [this] { return listing; },
            .present =
                [this](const InstallRecord& r) {
                    return std::find(present.begin(), present.end(), r.name) != present.end();
                },
            .guide = [this](const std::string& id, std::stop_token) -> Result<InstallGuide> {
                ++reads[id];
                if (!guides.contains(id))
                    return fail(Failure::transport("offline"));
                InstallGuide guide;
                guide.id = id;
                guide.source.commit = guides.at(id);
                return guide;
            },
        };
    }
};

TEST(SkillUpdateCheck, CountsTheSkillsWhoseGuideNamesAnotherCommitReadingEachGuideOnce) {
    Catalogue catalogue;
    catalogue.listing.entries = {
        {"1.json", record("minutes", "minutes", 'a')},       // outdated
        {"2.json", record("minutes", "minutes-codex", 'a')}, // outdated, the same guide
        {"3.json", record("report", "report", 'b')},         // current (the case of the hex differs)
        {"4.json", record("tidy", "tidy", 'c')},             // outdated, but its folder is gone
        {"5.json", record("gone", "unknown", 'd')},          // its guide cannot be read
    };
    catalogue.present = {"minutes", "minutes-codex", "report", "unknown"};
    catalogue.guides = {
        {"minutes", std::string(40, 'f')}, {"report", std::string(40, 'B')}, {"tidy", std::string(40, 'f')}};
    EXPECT_EQ(SkillUpdateCheck::countOutdated(catalogue.calls(), {}), 2u);
    EXPECT_EQ(catalogue.reads, (std::map<std::string, int>{{"minutes", 1}, {"report", 1}, {"gone", 1}}));
    EXPECT_EQ(SkillUpdateCheck::notice(2), "2 个 Skill 有新版本");
}

TEST(SkillUpdateCheck, AnswersNothingWhenNotOneGuideCouldBeReadOrWhenStopped) {
    Catalogue offline;
    offline.listing.entries = {{"1.json", record("minutes", "minutes", 'a')}};
    offline.present = {"minutes"};
    EXPECT_EQ(SkillUpdateCheck::countOutdated(offline.calls(), {}), std::nullopt);

    Catalogue empty; // nothing installed: the answer is known without asking
    EXPECT_EQ(SkillUpdateCheck::countOutdated(empty.calls(), {}), 0u);

    Catalogue stopped;
    stopped.listing = offline.listing;
    stopped.present = offline.present;
    stopped.guides = {{"minutes", std::string(40, 'f')}};
    std::stop_source source;
    source.request_stop();
    EXPECT_EQ(SkillUpdateCheck::countOutdated(stopped.calls(), source.get_token()), std::nullopt);
    EXPECT_TRUE(stopped.reads.empty());
}

} // namespace
} // namespace ostrel
