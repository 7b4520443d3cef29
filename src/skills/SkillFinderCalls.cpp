// The skill finder's calls out in the product: the site's catalogue, GitHub and the installer.
#include "catalog/SkillCatalog.h"
#include "skills/InstallLedger.h"
#include "skills/InstalledSkill.h"
#include "skills/SkillFinder.h"
#include "skills/SkillUpdater.h"

namespace ostrel {

// Binds the skill finder's replaceable calls to their product implementations. The catalogue calls
// and the clock are plain function pointers, while the rest are lambdas without captures that
// forward to the package or look up the standard ledger or updater anew on every call. No state is
// therefore held between calls, and a lookup that yields nothing ends in a failure or an empty
// list.
SkillFinder::Calls SkillFinder::Calls::real() {
    return {
        .search = &SkillCatalog::search,
        .publicGuide = &SkillCatalog::publicGuide,
        .reference = &SkillCatalog::reference,
        .fetch =
            [](const std::string& repository, const std::string& path, const std::string& ref,
               const std::string& expectedName, std::stop_token stop, const SkillPackage::Options& options) {
                return SkillPackage::fetch(repository, path, ref, expectedName, std::move(stop), options);
            },
        .install = [](const SkillPackage& package, const std::filesystem::path& folder,
                      std::stop_token stop) { return package.install(folder, std::move(stop)); },
        .remember = [](const InstallRecord& record) -> Result<std::string> {
            const auto ledger = InstallLedger::standard();
            // A missing ledger counts as a failed write, so the finder can warn that the finished
            // install went unrecorded.
            if (!ledger)
                return fail(Failure::message(InstallLedger::writeFailed));
            return ledger->write(record);
        },
        .update = [](const InstallRecord& installed, const SkillPackage& package, const InstallRecord& fresh,
                     std::stop_token stop) -> Result<SkillUpdater::Outcome> {
            const auto updater = SkillUpdater::standard();
            if (!updater)
                return fail(Failure::message(SkillUpdater::notSaved));
            return updater->update(installed, package, fresh, std::move(stop));
        },
        .installed =
            [](const std::string& resourceId) {
                std::vector<InstallRecord> records;
                // Without a ledger the list is empty, just as for a resource never installed.
                // Filtering keeps the ledger's order, so newest first rests on `ofResource`.
                if (const auto ledger = InstallLedger::standard())
                    for (auto& record : ledger->ofResource(resourceId))
                        if (InstalledSkill::present(record))
                            records.push_back(std::move(record));
                return records;
            },
        .now = &std::chrono::steady_clock::now,
    };
}

} // namespace ostrel
