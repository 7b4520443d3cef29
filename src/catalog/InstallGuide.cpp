/*
 * Decides whether an install guide may be acted on and collects the titles of its findings.
 * validate first runs validatePublic and then checks where the source is pinned, returning at the
 * first failed condition, so a caller sees one error at a time. The guide itself is not changed.
 */
#include "catalog/InstallGuide.h"

#include <algorithm>
#include <array>

#include "base/Text.h"
#include "catalog/CatalogError.h"

namespace ostrel {

std::vector<std::string> InstallGuide::warnings() const {
    std::vector<std::string> titles;
    for (const auto& check : security.checks) {
        if (check.status != "clear") {
            titles.push_back(check.title);
        }
    }
    return titles;
}

Result<void> InstallGuide::validatePublic(std::string_view expectedId,
                                          const std::optional<std::string>& version) const {
    // Without a `version` the current one is accepted; a given one must also equal versionId.
    if (id != expectedId || status != "published" || versionId != currentVersionId ||
        (version && *version != versionId)) {
        return fail(CatalogError::versionChanged());
    }
    static constexpr std::array<std::string_view, 3> accepted = {"passed", "attention", "unknown"};
    if (std::ranges::find(accepted, security.status) == accepted.end()) {
        return fail(CatalogError::sourceRisk());
    }
    return {};
}

Result<void> InstallGuide::validate(std::string_view expectedId,
                                    const std::optional<std::string>& version) const {
    if (auto isPublic = validatePublic(expectedId, version); !isPublic) {
        return isPublic;
    }
    // A missing path is refused, but an empty one passes, as it stands for the repository root.
    if (source.provider != "github" || !source.repository || source.repository->empty() || !source.path) {
        return fail(CatalogError::sourceUncheckable());
    }
    // The whole text must be the 40 digits: `$` alone would also accept a trailing line break, which
    // would then travel into the commit URLs.
    static const text::Regex commitPattern(R"(\A[A-Fa-f0-9]{40}\z)");
    // An absent commit is tested as "", which cannot match 40 digits, so it fails here too.
    if (!commitPattern.search(source.commit.value_or(""))) {
        return fail(CatalogError::sourceUncheckable());
    }
    if (!acquisition || !acquisition->sourcePinned) {
        return fail(CatalogError::sourceUncheckable());
    }
    // "tools/pdf" expects "tools/pdf/SKILL.md"; the root has its own branch because joining would
    // give "/SKILL.md".
    const std::string expectedEntry = source.path->empty() ? "SKILL.md" : *source.path + "/SKILL.md";
    if (acquisition->entryPath != expectedEntry) {
        return fail(CatalogError::sourceUncheckable());
    }
    return {};
}

} // namespace ostrel
