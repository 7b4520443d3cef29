// The rows the quick-go palette offers for a typed query: a site search first, then the site's sections
// whose label or keywords contain the query.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

struct PaletteChoice {
    std::string path;
    std::string label;
    std::string symbol;
    // 1-based position in `Destination::main`; none for any other entry and for the site search.
    std::optional<int> mainPosition;

    friend bool operator==(const PaletteChoice&, const PaletteChoice&) = default;
};

class PaletteChoices {
public:
    static constexpr std::size_t maximumRows = 7;

    // Blank text (spaces included) lists the first seven main sections; any other text lists the site
    // search for it and at most six matching sections.
    static std::vector<PaletteChoice> of(std::string_view query);
    // Where Up and Down move the selection among `count` rows; both wrap around.
    static std::size_t next(std::size_t index, std::size_t count);
    static std::size_t previous(std::size_t index, std::size_t count);
};

} // namespace ostrel
