// One entry of the site's catalogue (a Skill or a prompt) as the search and detail endpoints return it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

struct CatalogResource {
    struct Badge {
        std::string status; // "clear", "review", "unknown"; anything else makes the resource unusable

        friend bool operator==(const Badge&, const Badge&) = default;
    };

    struct Body {
        std::string title; // often "<name> · <purpose>"
        std::optional<std::string> summary{};
        std::optional<std::vector<std::string>> tools{};

        friend bool operator==(const Body&, const Body&) = default;
    };

    struct Source {
        std::string repository; // "owner/repo"
        std::string name;       // the Skill's standard English name

        friend bool operator==(const Source&, const Source&) = default;
    };

    std::string id;
    std::string type;   // "skill" or "prompt"
    std::string status; // only "published" is public
    std::optional<std::string> currentVersionId{};
    std::optional<std::string> versionId{};
    std::optional<Badge> securityBadge{};
    Body content;
    std::optional<Source> githubStarsSource{};
    // A short compatibility note; the only field assigned after decoding (by the host check of a search).
    std::optional<std::string> platformNote{};

    // The record describes the current, public version of a well-formed resource and may be offered.
    bool usable() const;
    // The source's standard name, else the title up to the first " · ".
    std::string name() const;
    // The title after the first " · ", else the whole title.
    std::string purpose() const;

    // The identifier shape that may be placed into a catalogue path: 1 to 128 ASCII letters, digits,
    // underscores and hyphens.
    static bool isIdentifier(std::string_view text);

    friend bool operator==(const CatalogResource&, const CatalogResource&) = default;
};

} // namespace ostrel
