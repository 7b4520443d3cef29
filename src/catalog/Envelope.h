// The wire form of catalogue answers: every body is a JSON object whose `data` member holds the payload,
// and a search's payload is an object whose `items` member lists the resources.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/Failure.h"
#include "catalog/CatalogResource.h"
#include "catalog/InstallGuide.h"

namespace ostrel::SkillCatalog {

struct ListBody {
    std::vector<CatalogResource> items;

    friend bool operator==(const ListBody&, const ListBody&) = default;
};

// Decodes a response body into its `data` payload. Invalid JSON, a wrong JSON type, or a required field
// that is missing or null anywhere in the document fails the whole body with CatalogError::undecodable();
// nothing is kept partially. Unknown keys are ignored. For `std::optional<InstallGuide>` a null `data`
// is the absence of a guide (`data` itself must still be present).
// Payload is one of CatalogResource, ListBody, InstallGuide, std::optional<InstallGuide>.
template <class Payload> [[nodiscard]] Result<Payload> decodeData(std::string_view body);

extern template Result<CatalogResource> decodeData<CatalogResource>(std::string_view);
extern template Result<ListBody> decodeData<ListBody>(std::string_view);
extern template Result<InstallGuide> decodeData<InstallGuide>(std::string_view);
extern template Result<std::optional<InstallGuide>> decodeData<std::optional<InstallGuide>>(std::string_view);

} // namespace ostrel::SkillCatalog
