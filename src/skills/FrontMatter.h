// The YAML header of a SKILL.md, read the way the agents that load the Skill read it, within bounds that
// keep a hostile header from costing time or memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Failure.h"

namespace ostrel {

struct FrontMatter {
    // A top-level field whose value is a plain text (a YAML scalar), with the line it starts on.
    struct Field {
        std::string value;
        std::size_t line = 0; // 1-based, in SKILL.md
        friend bool operator==(const Field&, const Field&) = default;
    };

    // Every top-level `name` key holding a scalar; a header that names its Skill has exactly one.
    std::vector<Field> names;
    std::optional<Field> description;
    std::optional<Field> compatibility;
    // Top-level `name` keys whose value is not a scalar (a list, a mapping, an alias).
    std::size_t otherNames = 0;

    static constexpr std::size_t longestHeader = 65'536; // bytes
    static constexpr std::size_t deepestNesting = 32;
    static constexpr std::size_t mostAliases = 64;
    static constexpr std::size_t mostEvents = 20'000;

    static constexpr std::size_t longestName = 64;
    static constexpr std::size_t longestDescription = 1024;
    static constexpr std::size_t longestCompatibility = 500;

    // Reads `yaml`, the lines between the opening and the closing "---", whose first line is line
    // `firstLine` of SKILL.md. Fails with a sentence naming the parser's line and column (in SKILL.md) when
    // it is not YAML, and with another when it passes a bound.
    [[nodiscard]] static Result<FrontMatter> read(std::string_view yaml, std::size_t firstLine = 2);

    // The one name the header declares, when it declares exactly one.
    std::optional<std::string> name() const;

    // Where the header goes past the bounds of the open Agent Skills format: advice, one sentence each.
    struct Advice {
        std::size_t line;
        std::string text;
    };
    std::vector<Advice> standardAdvice() const;
};

} // namespace ostrel
