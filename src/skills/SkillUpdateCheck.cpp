/*
 * Counts the installed Skills whose catalogue guide names a different commit, and words the notice
 * for that count. The work reaches the ledger, the disk and the catalogue only through the
 * functions in Calls, which real() binds to the application's own. Nothing is stored between runs:
 * the caller supplies the time of the last check to due().
 */
#include "skills/SkillUpdateCheck.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "base/Text.h"
#include "catalog/SkillCatalog.h"
#include "skills/InstalledSkill.h"
#include "skills/SkillUpdater.h"

namespace ostrel {

SkillUpdateCheck::Calls SkillUpdateCheck::Calls::real() {
    // Without a standard ledger, reconcile does nothing and list gives an empty listing, which
    // countOutdated() turns into a count of 0.
    return {
        .reconcile =
            [] {
                if (const auto updater = SkillUpdater::standard())
                    updater->reconcile();
            },
        .list =
            [] {
                const auto ledger = InstallLedger::standard();
                return ledger ? ledger->list() : InstallLedger::Listing{};
            },
        .present = &InstalledSkill::present,
        .guide =
            [](const std::string& id, std::stop_token token) {
                return SkillCatalog::publicGuide(id, std::nullopt, std::move(token));
            },
    };
}

bool SkillUpdateCheck::due(std::optional<Clock::time_point> last, Clock::time_point now) {
    // Exactly 24 hours after the last check is due again; 23 hours 59 minutes is not.
    return !last || *last > now || now - *last >= interval;
}

std::optional<std::size_t> SkillUpdateCheck::countOutdated(const Calls& calls, std::stop_token token) {
    // The commit each resource's guide names now; none for a guide that could not be read.
    std::map<std::string, std::optional<std::string>> guides;
    std::size_t outdated = 0;
    for (const auto& entry : calls.list().entries) {
        if (token.stop_requested())
            return std::nullopt;
        const auto& record = entry.record;
        // Tested before the guide is looked up, so a Skill whose folder is gone costs no request.
        if (!calls.present(record))
            continue;
        auto known = guides.find(record.resourceId);
        // A failed read is remembered too, as an empty optional, so two records of one resource
        // lead to a single call even when it fails.
        if (known == guides.end()) {
            auto guide = calls.guide(record.resourceId, token);
            std::optional<std::string> commit;
            if (guide)
                commit = guide->source.commit.value_or("");
            known = guides.emplace(record.resourceId, std::move(commit)).first;
        }
        if (known->second && !text::equalsIgnoringAsciiCase(*known->second, record.commit))
            ++outdated;
    }
    // A stop during the last guide call would otherwise go unnoticed, as the loop looks only
    // before each entry.
    if (token.stop_requested())
        return std::nullopt;
    // With no guide to read the answer is a real 0. If one of three guides fails, the count rests
    // on the other two; if all three fail, there is no count.
    const bool answered = guides.empty() || std::ranges::any_of(guides, [](const auto& guide) {
                              return guide.second.has_value();
                          });
    if (!answered)
        return std::nullopt;
    return outdated;
}

std::string SkillUpdateCheck::notice(std::size_t count) {
    return std::to_string(count) + " 个 Skill 有新版本";
}

} // namespace ostrel
