/*
 * Searches a response's header fields in arrival order and hands out a copy of the value.
 */
#include "base/HttpResponse.h"

#include <algorithm>
#include <cctype>

namespace ostrel {

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    auto same = [name](const std::pair<std::string, std::string>& field) {
        // Unsigned because std::tolower is undefined for negative values other than EOF.
        return std::ranges::equal(field.first, name, [](unsigned char a, unsigned char b) {
            return std::tolower(a) == std::tolower(b);
        });
    };
    auto it = std::ranges::find_if(headers, same);
    if (it == headers.end()) {
        return std::nullopt;
    }
    // An empty value comes back as an empty string, not as nullopt.
    return it->second;
}

} // namespace ostrel
