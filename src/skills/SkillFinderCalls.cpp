// The skill finder's calls out in the product: the site's catalogue, GitHub and the installer.
#include "catalog/SkillCatalog.h"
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
    };
}

} // namespace ostrel
