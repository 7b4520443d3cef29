// An absolute or relative URI reference parsed by RFC 3986 rules, with its components as written. The
// characters that the web view leaves unescaped in a path, query or fragment ("[]{}|^`", a second "#", a
// "%" that starts no escape) are accepted and appear percent-encoded in the components.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

class Url {
public:
    // None when the text is not a URI reference.
    static std::optional<Url> parse(std::string_view text);

    // `text` with every byte percent-encoded except RFC 3986's unreserved characters and those in
    // `alsoKept`: a query value with none kept, a path with its sub-delimiters, "/" and ":" "@" kept.
    static std::string percentEncoded(std::string_view text, std::string_view alsoKept = {});

    // Resolves `reference` against this URL (RFC 3986 section 5, dot segments removed).
    std::optional<Url> resolve(std::string_view reference) const;

    // The whole reference as given; components are kept as written (scheme and host case included).
    const std::string& str() const { return text_; }

    // Components. An absent component differs from an empty one ("https://h?" has an empty query).
    const std::optional<std::string>& scheme() const { return scheme_; }
    const std::optional<std::string>& host() const { return host_; }
    std::optional<int> port() const { return port_; }
    const std::optional<std::string>& user() const { return user_; }
    const std::optional<std::string>& password() const { return password_; }
    const std::string& path() const { return path_; }
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

    bool hasUserInfo() const { return user_.has_value() || password_.has_value(); }
    // The host in ASCII lower case (hosts of URLs reaching this type are ASCII or punycode).
    std::optional<std::string> lowercaseHost() const;
    // Scheme + authority + path, without query and fragment.
    std::string withoutQueryAndFragment() const;

    friend bool operator==(const Url& a, const Url& b) { return a.text_ == b.text_; }

private:
    std::string text_;
    std::optional<std::string> scheme_;
    std::optional<std::string> host_;
    std::optional<int> port_;
    std::optional<std::string> user_;
    std::optional<std::string> password_;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

} // namespace ostrel
