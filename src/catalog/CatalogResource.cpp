/*
 * Judges whether a decoded record may be offered and splits its title into a name and a purpose,
 * reading the fields without changing them.
 */
#include "catalog/CatalogResource.h"

#include <algorithm>
#include <array>

#include "base/Text.h"

namespace ostrel {
namespace {

constexpr std::string_view separator = " · ";

} // namespace

// The anchors at both ends turn the search into a whole-text match, so "a/b" and empty text fail.
bool CatalogResource::isIdentifier(std::string_view text) {
    static const text::Regex pattern(R"(\A[a-zA-Z0-9_-]{1,128}\z)");
    return pattern.search(text);
}

bool CatalogResource::usable() const {
    if (!versionId || !currentVersionId || *versionId != *currentVersionId) {
        return false;
    }
    // The two version ids are equal by now, so checking one covers both.
    if (!isIdentifier(*versionId) || !isIdentifier(id)) {
        return false;
    }
    if (status != "published" || text::isBlank(content.title)) {
        return false;
    }
    static constexpr std::array<std::string_view, 3> badges = {"clear", "review", "unknown"};
    // A missing badge passes; only an unlisted status disqualifies.
    return !securityBadge || std::ranges::find(badges, securityBadge->status) != badges.end();
}

std::string CatalogResource::name() const {
    if (githubStarsSource) {
        return githubStarsSource->name;
    }
    // "A · B · C" gives "A" here and "B · C" in purpose(); without a separator, find returns npos
    // and substr keeps the whole title.
    return content.title.substr(0, content.title.find(separator));
}

std::string CatalogResource::purpose() const {
    auto at = content.title.find(separator);
    if (at == std::string::npos) {
        return content.title;
    }
    return content.title.substr(at + separator.size());
}

} // namespace ostrel
