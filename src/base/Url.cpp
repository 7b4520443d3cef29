#include "base/Url.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <memory>

#include <uriparser/Uri.h>

#include "base/Text.h"

namespace ostrel {
namespace {

void appendEscaped(std::string& out, char c) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(c);
    out.push_back('%');
    out.push_back(hex[byte >> 4]);
    out.push_back(hex[byte & 0x0F]);
}

struct UriDeleter {
    void operator()(UriUriA* uri) const {
        uriFreeUriMembersA(uri);
        delete uri;
    }
};
using UriPtr = std::unique_ptr<UriUriA, UriDeleter>;

std::optional<std::string> range(const UriTextRangeA& r) {
    if (r.first == nullptr || r.afterLast == nullptr) {
        return std::nullopt;
    }
    return std::string(r.first, r.afterLast);
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Where the path starts: after the scheme and the authority, which are never repaired.
std::size_t pathStart(std::string_view text) {
    std::size_t start = 0;
    const std::size_t colon = text.find_first_of(":/?#");
    if (colon != std::string_view::npos && colon > 0 && text[colon] == ':') {
        auto schemeCharacter = [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                   c == '-' || c == '.';
        };
        const bool letter = (text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z');
        if (letter &&
            std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), schemeCharacter)) {
            start = colon + 1;
        }
    }
    if (text.substr(start).starts_with("//")) {
        start = text.find_first_of("/?#", start + 2);
    }
    return start == std::string_view::npos ? text.size() : start;
}

// The web view serialises addresses by the WHATWG URL rules, which leave "[]{}|^`", a "#" inside the
// fragment and a "%" that starts no escape as they are, although RFC 3986 forbids them. They are
// percent-encoded in the path, query and fragment so that such addresses parse; the scheme and the
// authority stay exactly as written, so the host, port and user of every decision are the text's own.
// A backslash in the query or fragment is kept there too. Anything else the RFC forbids (spaces, a
// backslash before the query, quotes, raw non-ASCII) still fails to parse.
std::string repaired(std::string_view text) {
    std::string out;
    const std::size_t start = pathStart(text);
    out.reserve(text.size() + 16);
    out.append(text.substr(0, start));
    bool inQuery = false;
    bool inFragment = false;
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        bool escape = false;
        switch (c) {
        case '[':
        case ']':
        case '{':
        case '}':
        case '|':
        case '^':
        case '`':
            escape = true;
            break;
        case '#':
            escape = inFragment;
            inFragment = true;
            break;
        case '?':
            inQuery = true;
            break;
        case '\\':
            // Encoded too in a query or fragment, which are no path ("/search?q=a\\b").
            escape = inQuery || inFragment;
            break;
        case '%':
            escape = i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]);
            break;
        default:
            break;
        }
        if (escape) {
            appendEscaped(out, c);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

UriPtr parseRaw(std::string_view text) {
    UriPtr uri(new UriUriA{});
    const char* error = nullptr;
    if (uriParseSingleUriExA(uri.get(), text.data(), text.data() + text.size(), &error) != URI_SUCCESS) {
        // Members are released by uriparser on failure; free only the shell.
        delete uri.release();
        return nullptr;
    }
    return uri;
}

std::optional<std::string> compose(const UriUriA* uri) {
    int length = 0;
    if (uriToStringCharsRequiredA(uri, &length) != URI_SUCCESS) {
        return std::nullopt;
    }
    std::string out(static_cast<size_t>(length) + 1, '\0');
    if (uriToStringA(out.data(), uri, length + 1, nullptr) != URI_SUCCESS) {
        return std::nullopt;
    }
    out.resize(static_cast<size_t>(length));
    return out;
}

} // namespace

std::string Url::percentEncoded(std::string_view text, std::string_view alsoKept) {
    std::string out;
    out.reserve(text.size() * 3);
    for (char c : text) {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved || alsoKept.find(c) != std::string_view::npos) {
            out.push_back(c);
        } else {
            appendEscaped(out, c);
        }
    }
    return out;
}

std::optional<Url> Url::parse(std::string_view text) {
    // The components are copied out of `parsable` before it goes.
    const std::string parsable = repaired(text);
    UriPtr uri = parseRaw(parsable);
    if (!uri) {
        return std::nullopt;
    }
    Url url;
    url.text_ = std::string(text);
    url.scheme_ = range(uri->scheme);
    if (uri->hostText.first != nullptr) {
        // uriparser leaves the brackets of an IP literal out of hostText; keep them as written.
        std::string host(uri->hostText.first, uri->hostText.afterLast);
        if (uri->hostData.ip6 != nullptr || uri->hostData.ipFuture.first != nullptr) {
            host = "[" + host + "]";
        }
        url.host_ = host;
    }
    if (auto port = range(uri->portText); port && !port->empty()) {
        int value = 0;
        auto [end, ec] = std::from_chars(port->data(), port->data() + port->size(), value);
        if (ec != std::errc() || end != port->data() + port->size() || value > 65535) {
            return std::nullopt;
        }
        url.port_ = value;
    }
    if (auto info = range(uri->userInfo)) {
        auto colon = info->find(':');
        url.user_ = info->substr(0, colon);
        if (colon != std::string::npos) {
            url.password_ = info->substr(colon + 1);
        }
    }
    // The path is everything between the authority (or scheme) and the query or fragment, as written.
    std::string path;
    if (uri->absolutePath || (uri->hostText.first != nullptr && uri->pathHead != nullptr)) {
        path = "/";
    }
    for (auto* segment = uri->pathHead; segment != nullptr; segment = segment->next) {
        path.append(segment->text.first, segment->text.afterLast);
        if (segment->next != nullptr) {
            path.push_back('/');
        }
    }
    url.path_ = path;
    url.query_ = range(uri->query);
    url.fragment_ = range(uri->fragment);
    return url;
}

std::optional<Url> Url::resolve(std::string_view reference) const {
    const std::string parsableBase = repaired(text_);
    const std::string parsableReference = repaired(reference);
    UriPtr base = parseRaw(parsableBase);
    UriPtr relative = parseRaw(parsableReference);
    if (!base || !relative) {
        return std::nullopt;
    }
    UriUriA resolved{};
    if (uriAddBaseUriExA(&resolved, relative.get(), base.get(), URI_RESOLVE_STRICTLY) != URI_SUCCESS) {
        uriFreeUriMembersA(&resolved);
        return std::nullopt;
    }
    auto text = compose(&resolved);
    uriFreeUriMembersA(&resolved);
    if (!text) {
        return std::nullopt;
    }
    return parse(*text);
}

std::optional<std::string> Url::lowercaseHost() const {
    if (!host_) {
        return std::nullopt;
    }
    return text::asciiLowercased(*host_);
}

std::string Url::withoutQueryAndFragment() const {
    std::string out;
    if (scheme_) {
        out += *scheme_ + ":";
    }
    if (host_) {
        out += "//";
        if (user_) {
            out += *user_;
            if (password_) {
                out += ":" + *password_;
            }
            out += "@";
        }
        out += *host_;
        if (port_) {
            out += ":" + std::to_string(*port_);
        }
    }
    out += path_;
    return out;
}

} // namespace ostrel
