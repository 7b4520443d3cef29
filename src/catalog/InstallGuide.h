// The install guide of one version of a Skill: where its files live, how they are pinned, what the site's
// source check found and which local AI tools it supports.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Failure.h"

namespace ostrel {

struct InstallGuide {
    struct Source {
        std::optional<std::string> provider{};   // only "github" can be installed
        std::optional<std::string> repository{}; // "owner/repo"
        std::optional<std::string> path{};       // the Skill's folder; "" is the repository root
        std::optional<std::string> commit{};     // 40 hexadecimal digits

        friend bool operator==(const Source&, const Source&) = default;
    };

    struct Acquisition {
        bool sourcePinned = false;
        std::optional<std::string> entryPath{}; // the SKILL.md inside the repository

        friend bool operator==(const Acquisition&, const Acquisition&) = default;
    };

    struct Security {
        struct Check {
            std::string title;  // a sentence for the user
            std::string status; // "clear" means no finding

            friend bool operator==(const Check&, const Check&) = default;
        };

        std::string status; // "passed", "attention", "unknown"; anything else is a risk
        std::vector<Check> checks;

        friend bool operator==(const Security&, const Security&) = default;
    };

    struct Host {
        std::string id;     // "claudeCode" or "codex"
        std::string status; // "verified", "unsupported", anything else: not verified

        friend bool operator==(const Host&, const Host&) = default;
    };

    std::string id;
    std::string status;
    std::string name; // the Skill's standard name, expected in its package
    std::string displayName;
    std::string versionId;
    std::string currentVersionId;
    Source source;
    std::optional<Acquisition> acquisition{};
    Security security;
    std::vector<Host> environments;

    // Titles of the checks with a finding, in list order.
    std::vector<std::string> warnings() const;

    // The guide is the current public version of resource `id` (and of `version` when one is expected),
    // and its source check found no risk.
    [[nodiscard]] Result<void> validatePublic(std::string_view id,
                                              const std::optional<std::string>& version) const;
    // validatePublic, then: the source is a GitHub folder pinned to a full commit with its SKILL.md where
    // the folder says.
    [[nodiscard]] Result<void> validate(std::string_view id, const std::optional<std::string>& version) const;

    friend bool operator==(const InstallGuide&, const InstallGuide&) = default;
};

} // namespace ostrel
