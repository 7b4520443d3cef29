// A request typed in Chinese, English or both, understood for the catalogue: the cleaned text, the words
// that rank results, exact Skill names, an English alias, the intents, the named local AI tool and the
// searches to send.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/CatalogResource.h"

namespace ostrel::SkillCatalog {

struct Query {
    std::string text;                  // lower-cased, stop words removed, single spaces; may be empty
    std::vector<std::string> terms;    // ranking terms: unique, non-empty
    std::vector<std::string> names;    // exact Skill names in order of appearance, repeats kept
    std::optional<std::string> alias;  // a short all-ASCII request joined with hyphens
    bool webDesign = false;            // about web pages or front-end design
    bool interview = false;            // about analysing interviews or user feedback
    bool prioritize = false;           // the interview analysis also ranks what to do first
    std::optional<std::string> host;   // "claudeCode" or "codex"
    std::vector<std::string> searches; // at most three unique, non-empty strings for the service

    Query() = default;
    // Understands `input`, which the skill finder has already trimmed and bounded. `priority` is the
    // finder's prioritising switch; it only matters for an interview request. Never fails.
    Query(std::string_view input, bool priority);

    // The Skill name (always holding a hyphen or underscore) when `input` asks to install exactly that
    // Skill, such as "安装 pdf-to-markdown 到本机" or "install some_tool skill".
    static std::optional<std::string> installationName(std::string_view input);

    // The relevance of `resource` to this request; 0 or less means not relevant. Pure.
    std::int64_t score(const CatalogResource& resource) const;

    friend bool operator==(const Query&, const Query&) = default;
};

} // namespace ostrel::SkillCatalog
