#include "site/Destination.h"

#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace ostrel {
namespace {

// White space and line breaks in the Unicode sense, so that an ideographic space typed with a Chinese
// input method is trimmed like an ASCII one.
bool isSpaceOrNewline(UChar32 c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) {
        return true;
    }
    auto type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

std::string_view trimmed(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !isSpaceOrNewline(c)) {
            break;
        }
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !isSpaceOrNewline(c)) {
            break;
        }
        end = previous;
    }
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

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
    std::string_view query = trimmed(text);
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
