/*
 * Translates between themes and their words through one table, searched in either direction, so
 * both conversions agree as long as each theme and word appears there once.
 */
#include "site/Theme.h"

#include <array>
#include <utility>

namespace ostrel {
namespace {

constexpr std::array<std::pair<Theme, std::string_view>, 3> spellings{{
    {Theme::system, "system"},
    {Theme::light, "light"},
    {Theme::dark, "dark"},
}};

} // namespace

std::string_view spelling(Theme theme) {
    for (const auto& [each, word] : spellings) {
        if (each == theme) {
            return word;
        }
    }
    // Reached only by a value outside the table; this empty view has a null data().
    return {};
}

std::optional<Theme> themeNamed(std::string_view word) {
    for (const auto& [theme, each] : spellings) {
        if (each == word) {
            return theme;
        }
    }
    return std::nullopt;
}

} // namespace ostrel
