// The skill finder's calls out in the product: the site's catalogue, GitHub and the installer.
#include "catalog/SkillCatalog.h"
#include "skills/InstallLedger.h"
#include "skills/InstalledSkill.h"
#include "skills/SkillFinder.h"

namespace ostrel {

SkillFinder::Calls SkillFinder::Calls::real() {
    return {
        .search = &SkillCatalog::search,
        .publicGuide = &SkillCatalog::publicGuide,
        .reference = &SkillCatalog::reference,
        .fetch =
            [](const std::string& repository, const std::string& path, const std::string& ref,
               const std::string& expectedName, std::stop_token stop) {
                return SkillPackage::fetch(repository, path, ref, expectedName, std::move(stop));
            },
        .install = [](const SkillPackage& package, const std::filesystem::path& folder,
                      std::stop_token stop) { return package.install(folder, std::move(stop)); },
        .remember = [](const InstallRecord& record) -> Result<std::string> {
            const auto ledger = InstallLedger::standard();
            if (!ledger)
                return fail(Failure::message(InstallLedger::writeFailed));
            return ledger->write(record);
        },
        .installed =
            [](const std::string& resourceId) {
                std::vector<InstallRecord> records;
                if (const auto ledger = InstallLedger::standard())
                    for (auto& record : ledger->ofResource(resourceId))
                        if (InstalledSkill::present(record))
                            records.push_back(std::move(record));
                return records;
            },
    };
}

} // namespace ostrel
