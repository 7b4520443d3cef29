#include "base/Text.h"

#include <algorithm>
#include <cstdlib>

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace ostrel::text {
namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The code point at byte `i` of `text` (U+FFFD for an ill-formed sequence); advances `i` past it.
UChar32 nextCodePoint(std::string_view text, std::size_t& i) {
    UChar32 c;
    auto offset = static_cast<int32_t>(i);
    U8_NEXT_OR_FFFD(reinterpret_cast<const uint8_t*>(text.data()), offset, static_cast<int32_t>(text.size()),
                    c);
    i = static_cast<std::size_t>(offset);
    return c;
}

bool isWhiteSpace(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

// Break iterators are costly to create and not safe to share, so each thread keeps its own.
std::unique_ptr<icu::BreakIterator> checked(icu::BreakIterator* made, UErrorCode status) {
    if (U_FAILURE(status) || !made) {
        std::abort(); // the break rules are part of ICU's data library, which is always linked
    }
    return std::unique_ptr<icu::BreakIterator>(made);
}

icu::BreakIterator& characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        auto* made = icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status);
        return checked(made, status);
    }();
    return *breaks;
}

icu::BreakIterator& wordBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        auto* made = icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status);
        return checked(made, status);
    }();
    return *breaks;
}

// Points `breaks` at the UTF-8 bytes of `text` for the life of this object; boundaries are then byte
// offsets into `text`. The iterator keeps a shallow clone that reads `text` in place.
class Utf8Text {
public:
    Utf8Text(icu::BreakIterator& breaks, std::string_view text) : breaks_(breaks) { point(text); }
    // Leave the thread's iterator on an empty text, so it holds no pointer into the caller's string.
    ~Utf8Text() { point(std::string_view("", 0)); }
    Utf8Text(const Utf8Text&) = delete;
    Utf8Text& operator=(const Utf8Text&) = delete;

private:
    void point(std::string_view text) {
        UErrorCode status = U_ZERO_ERROR;
        UText utf8 = UTEXT_INITIALIZER;
        utext_openUTF8(&utf8, text.data(), static_cast<int64_t>(text.size()), &status);
        breaks_.setText(&utf8, status);
        utext_close(&utf8);
    }

    icu::BreakIterator& breaks_;
};

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

icu::UnicodeString toUnicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// ICU's full lower-casing in the root locale, with the context rules.
std::string fullyLowercased(std::string_view text) {
    std::string out;
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink,
                              nullptr, status);
    if (U_FAILURE(status)) {
        return std::string(text); // only on memory exhaustion
    }
    return out;
}

} // namespace

std::string lowercased(std::string_view text) {
    // Full lower-casing in the root locale differs from the one-to-one mapping of each code point only for
    // U+0130 (which becomes i and a combining dot) and for the capital sigma, whose form depends on its
    // neighbours. Text without them, whose mapped characters keep their UTF-8 length (nearly all text), is
    // mapped in place one code point at a time; the caseless CJK and Hangul blocks are skipped.
    std::string out(text);
    for (std::size_t i = 0; i < out.size();) {
        const auto byte = static_cast<unsigned char>(out[i]);
        if (byte < 0x80) {
            if (byte >= 'A' && byte <= 'Z') {
                out[i] = static_cast<char>(byte - 'A' + 'a');
            }
            ++i;
            continue;
        }
        const std::size_t start = i;
        const UChar32 c = nextCodePoint(out, i);
        if ((c >= 0x3000 && c < 0xA000) || (c >= 0xAC00 && c < 0xD7A4)) {
            continue;
        }
        const UChar32 lower = u_tolower(c);
        if (lower == c) {
            continue;
        }
        if (c == 0x0130 || c == 0x03A3 || U8_LENGTH(lower) != static_cast<int32_t>(i - start)) {
            return fullyLowercased(text);
        }
        auto offset = static_cast<int32_t>(start);
        U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(out.data()), offset, lower);
    }
    return out;
}

std::string trimmed(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!isWhiteSpace(nextCodePoint(text, next))) {
            break;
        }
        begin = next;
    }
    std::size_t end = begin;
    for (std::size_t i = begin; i < text.size();) {
        if (!isWhiteSpace(nextCodePoint(text, i))) {
            end = i;
        }
    }
    return std::string(text.substr(begin, end - begin));
}

bool isBlank(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (!isWhiteSpace(nextCodePoint(text, i))) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> splitAtWhiteSpace(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t at = i;
        if (isWhiteSpace(nextCodePoint(text, i))) {
            if (at > start) {
                pieces.emplace_back(text.substr(start, at - start));
            }
            start = i;
        }
    }
    if (text.size() > start) {
        pieces.emplace_back(text.substr(start));
    }
    return pieces;
}

std::size_t characterCount(std::string_view text) {
    // Plain ASCII without a carriage return (CR LF is one character) has one character per byte.
    if (isAscii(text) && text.find('\r') == std::string_view::npos) {
        return text.size();
    }
    icu::BreakIterator& breaks = characterBreaks();
    Utf8Text bound(breaks, text);
    std::size_t count = 0;
    breaks.first();
    while (breaks.next() != icu::BreakIterator::DONE) {
        ++count;
    }
    return count;
}

std::string firstCharacters(std::string_view text, std::size_t count) {
    icu::BreakIterator& breaks = characterBreaks();
    Utf8Text bound(breaks, text);
    int32_t end = breaks.first();
    for (std::size_t taken = 0; taken < count; ++taken) {
        const int32_t next = breaks.next();
        if (next == icu::BreakIterator::DONE) {
            return std::string(text);
        }
        end = next;
    }
    // Break positions over a UTF-8 UText are byte offsets.
    return std::string(text.substr(0, static_cast<std::size_t>(end)));
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> tokens;
    icu::BreakIterator& breaks = wordBreaks();
    Utf8Text bound(breaks, text);
    int32_t start = breaks.first();
    for (int32_t end = breaks.next(); end != icu::BreakIterator::DONE; start = end, end = breaks.next()) {
        // Rule statuses below UBRK_WORD_NONE_LIMIT mark spaces, punctuation and symbols.
        if (breaks.getRuleStatus() >= UBRK_WORD_NONE_LIMIT) {
            tokens.emplace_back(
                text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
        }
    }
    return tokens;
}

struct Regex::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;

    std::unique_ptr<icu::RegexMatcher> matcher(const icu::UnicodeString& input) const {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> made(pattern->matcher(input, status));
        if (U_FAILURE(status) || !made) {
            std::abort(); // memory exhaustion
        }
        return made;
    }

    static Match groups(icu::RegexMatcher& matcher) {
        Match match;
        UErrorCode status = U_ZERO_ERROR;
        for (int32_t g = 0; g <= matcher.groupCount(); ++g) {
            if (matcher.start(g, status) < 0) {
                match.emplace_back(std::nullopt);
            } else {
                match.emplace_back(toUtf8(matcher.group(g, status)));
            }
        }
        return match;
    }
};

Regex::Regex(std::string_view pattern) : compiled_(std::make_unique<Compiled>()) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    compiled_->pattern.reset(icu::RegexPattern::compile(toUnicode(pattern), 0, where, status));
    if (U_FAILURE(status) || !compiled_->pattern) {
        std::abort();
    }
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::search(std::string_view text) const {
    icu::UnicodeString input = toUnicode(text);
    return compiled_->matcher(input)->find();
}

bool Regex::matchesWhole(std::string_view text) const {
    icu::UnicodeString input = toUnicode(text);
    UErrorCode status = U_ZERO_ERROR;
    return compiled_->matcher(input)->matches(status) && U_SUCCESS(status);
}

std::optional<Regex::Match> Regex::firstMatch(std::string_view text) const {
    icu::UnicodeString input = toUnicode(text);
    auto matcher = compiled_->matcher(input);
    if (!matcher->find()) {
        return std::nullopt;
    }
    return Compiled::groups(*matcher);
}

std::optional<Regex::Match> Regex::wholeMatch(std::string_view text) const {
    icu::UnicodeString input = toUnicode(text);
    auto matcher = compiled_->matcher(input);
    UErrorCode status = U_ZERO_ERROR;
    if (!matcher->matches(status) || U_FAILURE(status)) {
        return std::nullopt;
    }
    return Compiled::groups(*matcher);
}

std::vector<std::string> Regex::findAll(std::string_view text) const {
    icu::UnicodeString input = toUnicode(text);
    auto matcher = compiled_->matcher(input);
    std::vector<std::string> found;
    UErrorCode status = U_ZERO_ERROR;
    while (matcher->find()) {
        found.push_back(toUtf8(matcher->group(status)));
    }
    return found;
}

std::string Regex::replaceAll(std::string_view text, std::string_view replacement) const {
    icu::UnicodeString input = toUnicode(text);
    auto matcher = compiled_->matcher(input);
    icu::UnicodeString out;
    icu::UnicodeString with = toUnicode(replacement);
    UErrorCode status = U_ZERO_ERROR;
    int32_t copied = 0;
    while (matcher->find()) {
        int32_t start = matcher->start(status);
        out.append(input, copied, start - copied).append(with);
        copied = matcher->end(status);
    }
    out.append(input, copied, input.length() - copied);
    return toUtf8(out);
}

} // namespace ostrel::text
