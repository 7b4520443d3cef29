// Unicode text helpers on UTF-8 strings, backed by ICU: case mapping, trimming, character counts, word
// tokens and regular expressions.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::text {

// Full Unicode lower-casing with the root locale, so the result does not depend on the user's language
// (no Turkish dotless i).
std::string lowercased(std::string_view text);

// ASCII letters lower-cased and every other byte kept: for names whose case rules are ASCII's (schemes,
// hosts, header values, commit ids).
constexpr char asciiLowercased(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
inline std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = asciiLowercased(c);
    }
    return out;
}
constexpr bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return asciiLowercased(x) == asciiLowercased(y); });
}

// Unicode white space (the White_Space property: spaces, U+3000, tabs and every line break) removed from
// both ends.
std::string trimmed(std::string_view text);

// True when `text` is nothing but Unicode white space (or empty).
bool isBlank(std::string_view text);

// The pieces between runs of Unicode white space, without empty pieces.
std::vector<std::string> splitAtWhiteSpace(std::string_view text);

// User-perceived characters (extended grapheme clusters).
std::size_t characterCount(std::string_view text);

// The first `count` user-perceived characters of `text` (all of it when shorter); never splits one.
std::string firstCharacters(std::string_view text, std::size_t count);

// Word tokens in reading order by ICU's word break rules, with dictionary segmentation for Chinese and
// Japanese. White space, punctuation and symbols yield no token.
std::vector<std::string> words(std::string_view text);

// A regular expression compiled once by ICU and matched over Unicode text: `\p{Han}`, `\s`, `\b`, `\A`,
// `\z` all mean what ICU says. Matching never changes the object, so one instance may be shared by
// threads.
class Regex {
public:
    // Group 0 is the whole match; a group that took no part in the match is absent.
    using Match = std::vector<std::optional<std::string>>;

    // A malformed pattern is a programmer mistake and aborts.
    explicit Regex(std::string_view pattern);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    // A match anywhere in `text`.
    bool search(std::string_view text) const;
    // The pattern matches the whole of `text`.
    bool matchesWhole(std::string_view text) const;
    // The first match, with its groups.
    std::optional<Match> firstMatch(std::string_view text) const;
    // The match of the whole of `text`, with its groups.
    std::optional<Match> wholeMatch(std::string_view text) const;
    // Every non-overlapping match, left to right.
    std::vector<std::string> findAll(std::string_view text) const;
    // Every non-overlapping match replaced by `replacement`, taken literally.
    std::string replaceAll(std::string_view text, std::string_view replacement) const;

private:
    struct Compiled;
    std::unique_ptr<Compiled> compiled_;
};

} // namespace ostrel::text
