// The client of the site's public catalogue API: ranked searches for Skills and prompts, publicly valid
// install guides, and references that name a resource as a method for the chat draft. Every operation
// blocks the calling thread, may run on any thread, and ends with Failure::cancelled() once `stop` fires;
// other failures carry a CatalogError sentence, or the transport fault unchanged.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/Failure.h"
#include "base/HttpSession.h"
#include "catalog/CatalogResource.h"
#include "catalog/InstallGuide.h"
#include "catalog/Reference.h"

namespace ostrel::SkillCatalog {

// The one session of every catalogue read, made on first use and kept for the process: nothing stored,
// no cookies, 18 seconds for a whole exchange.
const HttpSession& session();

// Up to three searches at once for `text` (already trimmed and bounded by the finder), merged, ranked
// and cut to eight, best first; for a Skill request narrowed by its exact name and, when it names a local
// AI tool, checked against the install guides of the best three. `type` is "skill" or "prompt".
[[nodiscard]] Result<std::vector<CatalogResource>> search(const std::string& text, const std::string& type,
                                                          bool priority, std::stop_token stop);

// The install guide of resource `id`, which must be public and, when `version` is given, of that version.
[[nodiscard]] Result<InstallGuide>
publicGuide(const std::string& id, const std::optional<std::string>& version, std::stop_token stop);

// The label and public link of one version of a resource; `kind` is "skill" or "prompt".
[[nodiscard]] Result<Reference> reference(const std::string& id, const std::string& kind,
                                          const std::optional<std::string>& version, std::stop_token stop);

} // namespace ostrel::SkillCatalog
