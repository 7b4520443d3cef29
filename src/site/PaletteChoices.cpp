/*
 * Builds the palette's rows from the site's destinations and moves the selection through them.
 * Destination::search decides the kind of list: without a search address the leading main sections
 * are copied, otherwise the search row comes first and matching sections follow in table order.
 */
#include "site/PaletteChoices.h"

#include "base/Text.h"
#include "site/Destination.h"

namespace ostrel {
namespace {

PaletteChoice choiceOf(const Destination& destination) {
    std::optional<int> position;
    for (std::size_t i = 0; i < Destination::main.size(); ++i) {
        if (Destination::main[i] == destination) {
            // Index plus one: a match at index 2 gives 3.
            position = static_cast<int>(i) + 1;
        }
    }
    return PaletteChoice{std::string(destination.path), std::string(destination.label),
                         std::string(destination.symbol), position};
}

} // namespace

std::vector<PaletteChoice> PaletteChoices::of(std::string_view query) {
    std::vector<PaletteChoice> rows;
    auto search = Destination::search(query);
    if (!search) {
        // Indexes without a size check, so Destination::main must hold at least maximumRows
        // entries.
        for (std::size_t i = 0; i < maximumRows; ++i) {
            rows.push_back(choiceOf(Destination::main[i]));
        }
        return rows;
    }
    // The label shows the query as typed; matching uses it trimmed.
    rows.push_back(
        PaletteChoice{*search, "搜索全站 · " + std::string(query), "magnifyingglass", std::nullopt});
    std::string needle = text::lowercased(text::trimmed(query));
    for (const Destination& destination : Destination::all) {
        if (rows.size() == maximumRows) {
            break;
        }
        std::string haystack =
            text::lowercased(std::string(destination.label) + " " + std::string(destination.keywords));
        if (haystack.find(needle) != std::string::npos) {
            rows.push_back(choiceOf(destination));
        }
    }
    return rows;
}

std::size_t PaletteChoices::next(std::size_t index, std::size_t count) {
    return count == 0 ? 0 : (index + 1) % count;
}

std::size_t PaletteChoices::previous(std::size_t index, std::size_t count) {
    // Adding count before subtracting keeps the unsigned value from passing below zero: row 0 of 7
    // gives (0 + 7 - 1) % 7 = 6.
    return count == 0 ? 0 : (index + count - 1) % count;
}

} // namespace ostrel
