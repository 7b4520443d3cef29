// Read with libyaml's event parser, which never builds a tree and never expands an alias: the cost of a
// header follows its length, and the bounds below stop it early.
#include "skills/FrontMatter.h"

#include <memory>

#include <unicode/utf8.h>
#include <yaml.h>

#include "skills/SkillPackageError.h"

namespace ostrel {
namespace {

// yaml_parser_delete releases what the parser holds but not the struct, which read() allocates
// with new, so both steps are needed and in this order.
struct ParserFree {
    void operator()(yaml_parser_t* parser) const {
        yaml_parser_delete(parser);
        delete parser;
    }
};

// Owns what libyaml allocates for one event, such as a scalar's text, and releases it at the end
// of each loop turn, early returns included. It starts zeroed, so the destructor has nothing to
// free when the parser filled nothing in.
struct Event {
    yaml_event_t event{};
    ~Event() { yaml_event_delete(&event); }
};

Failure unreadable(std::size_t line, std::size_t column) {
    return SkillPackageError("SKILL.md 的说明头不是有效的 YAML（第 " + std::to_string(line) + " 行第 " +
                             std::to_string(column) + " 列）。");
}

Failure beyondBounds() {
    return SkillPackageError("SKILL.md 的说明头过长、嵌套过深或别名过多，已停止读取。");
}

// Code points, as the format's own tools count the length of a text.
std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    // U8_NEXT moves `i` past one code point, or past one ill-formed sequence, so either adds one
    // to the count: "né" is three bytes and counts as 2.
    for (int32_t i = 0; i < length; ++count) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
    }
    return count;
}

// Accepted characters are all ASCII, so the size in bytes is also the length in characters; 1 to
// 64 pass.
bool standardName(std::string_view name) {
    if (name.empty() || name.size() > FrontMatter::longestName)
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    return true;
}

} // namespace

// Follows the events with a stack of open collections and picks fields out of the outermost
// mapping only. A `name` nested under another key is therefore never taken for the Skill's own.
Result<FrontMatter> FrontMatter::read(std::string_view yaml, std::size_t firstLine) {
    if (yaml.size() > longestHeader)
        return fail(beyondBounds());
    std::unique_ptr<yaml_parser_t, ParserFree> parser(new yaml_parser_t{});
    if (!yaml_parser_initialize(parser.get()))
        return fail(beyondBounds());
    yaml_parser_set_input_string(parser.get(), reinterpret_cast<const unsigned char*>(yaml.data()),
                                 yaml.size());

    // One open collection. `expectKey` matters for mappings only, where nodes alternate between
    // key and value.
    struct Level {
        bool mapping;
        bool expectKey = true;
    };
    FrontMatter header;
    std::vector<Level> levels;
    // Stays empty after a key that is not a scalar, so that key's value is passed over.
    std::optional<std::string> key; // the top-level key whose value comes next
    std::size_t aliases = 0;
    std::size_t documents = 0;
    for (std::size_t count = 0;; ++count) {
        Event next;
        if (!yaml_parser_parse(parser.get(), &next.event)) {
            const auto& mark = parser->problem_mark;
            return fail(unreadable(mark.line + firstLine, mark.column + 1));
        }
        const auto& event = next.event;
        // Tested before the event is used: `count` starts at 0, so event 20,001 is refused, even
        // if it is the end of the stream.
        if (count >= mostEvents)
            return fail(beyondBounds());
        switch (event.type) {
        // The only successful way out. A syntax error after the fields wanted here still fails the
        // whole header.
        case YAML_STREAM_END_EVENT:
            return header;
        case YAML_DOCUMENT_START_EVENT:
            // A second document is one no agent reads as the Skill's header.
            if (++documents > 1)
                return fail(unreadable(event.start_mark.line + firstLine, event.start_mark.column + 1));
            continue;
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT:
            // The parser pairs each end with its start, so the stack is not empty here. The
            // collection already counted as one node of its parent when it started, hence no flip
            // of `expectKey` now.
            levels.pop_back();
            continue;
        case YAML_SCALAR_EVENT:
        case YAML_ALIAS_EVENT:
        case YAML_SEQUENCE_START_EVENT:
        case YAML_MAPPING_START_EVENT:
            break;
        default:
            continue;
        }

        // A node: a key or a value of the top-level mapping, or something nested deeper.
        if (event.type == YAML_ALIAS_EVENT && ++aliases > mostAliases)
            return fail(beyondBounds());
        const bool scalar = event.type == YAML_SCALAR_EVENT;
        // Looks at the stack before this node changes it: a list or mapping given as a top-level
        // value must still be seen from its parent's level.
        if (levels.size() == 1 && levels.back().mapping) {
            if (levels.back().expectKey) {
                key = scalar ? std::optional<std::string>(
                                   std::string(reinterpret_cast<const char*>(event.data.scalar.value),
                                               event.data.scalar.length))
                             : std::nullopt;
            } else if (key) {
                const Field field =
                    scalar ? Field{std::string(reinterpret_cast<const char*>(event.data.scalar.value),
                                               event.data.scalar.length),
                                   event.start_mark.line + firstLine}
                           : Field{};
                // Repeated names are all collected so that name() can refuse them, while a
                // repeated description or compatibility replaces the one before.
                if (*key == "name") {
                    if (scalar)
                        header.names.push_back(field);
                    else
                        ++header.otherNames;
                } else if (*key == "description" && scalar) {
                    header.description = field;
                } else if (*key == "compatibility" && scalar) {
                    header.compatibility = field;
                }
            }
        }
        // Must precede the push below, which changes what back() refers to. In `a: {b: c}`, `a`
        // makes the outer level expect a value, the inner mapping's start makes it expect a key
        // again, and only then does the inner level open.
        if (!levels.empty() && levels.back().mapping)
            levels.back().expectKey = !levels.back().expectKey;
        if (event.type == YAML_SEQUENCE_START_EVENT || event.type == YAML_MAPPING_START_EVENT) {
            // Checked before the push, so 32 collections may be open at once and the 33rd is
            // refused.
            if (levels.size() >= deepestNesting)
                return fail(beyondBounds());
            levels.push_back({event.type == YAML_MAPPING_START_EVENT});
        }
    }
}

// Empty for a missing name, for a repeated one and for any name that is not a scalar: `name: a`
// beside `name: [b]` gives nothing, since `otherNames` is then 1.
std::optional<std::string> FrontMatter::name() const {
    if (names.size() != 1 || otherNames != 0)
        return std::nullopt;
    return names.front().value;
}

// Judges only what read() kept. With no name or several there is no advice about the name; that
// case is left to name(). Lengths are in code points and the bound itself passes: a description of
// 1024 is fine, 1025 is reported.
std::vector<FrontMatter::Advice> FrontMatter::standardAdvice() const {
    std::vector<Advice> advice;
    if (names.size() == 1 && !standardName(names.front().value))
        advice.push_back({names.front().line, "name 应为不超过 " + std::to_string(longestName) +
                                                  " 个字符的小写字母、数字和连字符"});
    if (description && characters(description->value) > longestDescription)
        advice.push_back({description->line, "description 超过 " + std::to_string(longestDescription) +
                                                 " 个字符（" +
                                                 std::to_string(characters(description->value)) + " 个）"});
    if (compatibility && characters(compatibility->value) > longestCompatibility)
        advice.push_back(
            {compatibility->line, "compatibility 超过 " + std::to_string(longestCompatibility) + " 个字符（" +
                                      std::to_string(characters(compatibility->value)) + " 个）"});
    return advice;
}

} // namespace ostrel
