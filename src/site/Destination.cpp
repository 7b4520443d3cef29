/*
 * Matches paths against the fixed section table, by prefix to find a page's section but exactly
 * for a stored start page, and turns typed text into a search path.
 */
#include "site/Destination.h"

#include "base/Text.h"
#include "base/Url.h"

namespace ostrel {

std::optional<Destination> Destination::selected(std::string_view path) {
    if (path == "/community" || path == "/community/") {
        return ai;
    }
    // Detail pages lie outside their section's own path, so the table below would not match them.
    if (path.starts_with("/community/post/")) {
        return discover;
    }
    if (path.starts_with("/community/skills/") || path.starts_with("/community/prompts/")) {
        return library;
    }
    for (const Destination& entry : main) {
        // Requires a slash after the prefix: "/community/library/x" belongs to library,
        // "/community/library2" does not. The size test keeps the index in range.
        if (path == entry.path || (path.starts_with(entry.path) && path.size() > entry.path.size() &&
                                   path[entry.path.size()] == '/')) {
            return entry;
        }
    }
    return std::nullopt;
}

std::optional<std::string> Destination::search(std::string_view text) {
    // Unicode white space, so that an ideographic space typed with a Chinese input method goes too.
    std::string query = text::trimmed(text);
    if (query.empty()) {
        return std::nullopt;
    }
    return "/community/search?q=" + Url::percentEncoded(query);
}

Destination Destination::start(std::string_view storedPath) {
    if (storedPath == home.path) {
        return home;
    }
    for (const Destination& entry : main) {
        if (storedPath == entry.path) {
            return entry;
        }
    }
    return discover;
}

} // namespace ostrel
