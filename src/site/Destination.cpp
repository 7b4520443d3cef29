#include "site/Destination.h"

#include "base/Text.h"

namespace ostrel {
namespace {

// Percent-encodes every byte outside RFC 3986's unreserved set. The site reads "+" in a query as a space,
// and "&", "=" or "#" would split the value, so none of them may stay literal.
std::string encodedQueryValue(std::string_view value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size() * 3);
    for (char ch : value) {
        auto c = static_cast<unsigned char>(ch);
        bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    return out;
}

} // namespace

std::optional<Destination> Destination::selected(std::string_view path) {
    if (path == "/community" || path == "/community/") {
        return ai;
    }
    if (path.starts_with("/community/post/")) {
        return discover;
    }
    if (path.starts_with("/community/skills/") || path.starts_with("/community/prompts/")) {
        return library;
    }
    for (const Destination& entry : main) {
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
    return "/community/search?q=" + encodedQueryValue(query);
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
