/*
 * Pins down how URL text is split into components and how references are resolved against a base.
 * Parsing keeps the original text for str(), while the components may differ from it: characters
 * that a strict URI would not allow appear percent-encoded there. Text that can't be accepted
 * makes parse return an empty result, and the authority part is held to stricter rules than the
 * path, query and fragment.
 */
#include <gtest/gtest.h>

#include "base/Url.h"

namespace ostrel {
namespace {

TEST(Url, KeepsComponentsAsWritten) {
    auto url = Url::parse("HTTPS://User:pw@Example.COM:8443/a/b?x=1#top");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "HTTPS");
    // Case is kept as written, so code comparing hosts should use lowercaseHost().
    EXPECT_EQ(url->host(), "Example.COM");
    EXPECT_EQ(url->lowercaseHost(), "example.com");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->user(), "User");
    EXPECT_EQ(url->password(), "pw");
    EXPECT_EQ(url->path(), "/a/b");
    EXPECT_EQ(url->query(), "x=1");
    EXPECT_EQ(url->fragment(), "top");
    EXPECT_EQ(url->withoutQueryAndFragment(), "HTTPS://User:pw@Example.COM:8443/a/b");
}

// Scheme and host are optional because a reference may lack them; the path is a plain string,
// since it is at worst empty.
struct ComponentCase {
    const char* text;
    std::optional<std::string> scheme;
    std::optional<std::string> host;
    std::string path;
};

TEST(Url, ParsesEveryKindOfReference) {
    const ComponentCase cases[] = {
        {"mailto:someone@example.com", "mailto", std::nullopt, "someone@example.com"},
        {"javascript:alert(1)", "javascript", std::nullopt, "alert(1)"},
        {"blob:https://site.example/6f1c", "blob", std::nullopt, "https://site.example/6f1c"},
        {"https:host/x", "https", std::nullopt, "host/x"},
        {"https://h", "https", "h", ""},
        {"https://h/", "https", "h", "/"},
        {"https://[::1]:8443/p", "https", "[::1]", "/p"},
        {"/community/discover", std::nullopt, std::nullopt, "/community/discover"},
        {"https://h/a%2Fb", "https", "h", "/a%2Fb"},
    };
    for (const auto& c : cases) {
        auto url = Url::parse(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->scheme(), c.scheme) << c.text;
        EXPECT_EQ(url->host(), c.host) << c.text;
        EXPECT_EQ(url->path(), c.path) << c.text;
        EXPECT_EQ(url->str(), c.text);
    }
}

TEST(Url, RefusesWhatIsNoUriReference) {
    // In turn: a backslash in the path, a port above 65535, a space in the host, a space in the
    // scheme, and a letter in the port.
    for (const char* text :
         {"https://h/a\\b", "https://h:99999/", "https://exa mple.com/", "ht tp://x", "https://h:1x/"}) {
        EXPECT_FALSE(Url::parse(text)) << text;
    }
}

TEST(Url, ParsesTheWebEnginesUnescapedCharacters) {
    // The web view serialises addresses by the WHATWG rules, which leave "[]{}|^`", a second "#" and a
    // "%" that starts no escape as they are; the components carry them percent-encoded, the text stays.
    struct Case {
        const char* text;
        std::optional<std::string> host;
        std::string path;
        std::optional<std::string> query;
        std::optional<std::string> fragment;
    };
    // In "100%?q=50%&r=%41" the first two percent signs are not followed by two hex digits and
    // become %25, while %41 is a valid escape and is left alone. In the first case the second "#"
    // belongs to the fragment and becomes %23.
    const Case cases[] = {
        {"https://site.example/a|b[c]?tags[]=x&f={%22a%22:1}|^`#h{i}|[j]#k", "site.example", "/a%7Cb%5Bc%5D",
         "tags%5B%5D=x&f=%7B%22a%22:1%7D%7C%5E%60", "h%7Bi%7D%7C%5Bj%5D%23k"},
        {"https://site.example/100%?q=50%&r=%41", "site.example", "/100%25", "q=50%25&r=%41", std::nullopt},
        {"https://[::1]:8443/a|b", "[::1]", "/a%7Cb", std::nullopt, std::nullopt},
        {"mailto:a@b.example?subject=[x]", std::nullopt, "a@b.example", "subject=%5Bx%5D", std::nullopt},
        {"//site.example/x^y", "site.example", "/x%5Ey", std::nullopt, std::nullopt},
        {"/community/search?q={x}", std::nullopt, "/community/search", "q=%7Bx%7D", std::nullopt},
    };
    for (const auto& c : cases) {
        auto url = Url::parse(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->host(), c.host) << c.text;
        EXPECT_EQ(url->path(), c.path) << c.text;
        EXPECT_EQ(url->query(), c.query) << c.text;
        EXPECT_EQ(url->fragment(), c.fragment) << c.text;
        EXPECT_EQ(url->str(), c.text);
    }
    // The authority is never repaired: what it holds decides the host.
    for (const char* text :
         {"https://si|te.example/", "https://a{b}@site.example/", "https://site.example:8^/"}) {
        EXPECT_FALSE(Url::parse(text)) << text;
    }
    auto base = Url::parse("https://site.example/");
    ASSERT_TRUE(base);
    // A resolved URL is built from the components, so its text carries the encoded forms, unlike
    // str() on the parsed reference itself.
    EXPECT_EQ(base->resolve("/a|b?q=[1]")->str(), "https://site.example/a%7Cb?q=%5B1%5D");
}

TEST(Url, ResolvesRelativeReferences) {
    auto base = Url::parse("https://site.example/");
    ASSERT_TRUE(base);
    EXPECT_EQ(base->resolve("/community/library?type=skill")->str(),
              "https://site.example/community/library?type=skill");
    // The ".." removes the "a" segment before it, leaving "/b".
    EXPECT_EQ(base->resolve("/a/../b")->str(), "https://site.example/b");
    // A leading "//" starts an authority, so the reference replaces the base's host and is not
    // read as a path.
    EXPECT_EQ(base->resolve("//other.example/x")->host(), "other.example");
}

} // namespace
} // namespace ostrel
