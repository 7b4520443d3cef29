// The GitHub REST API records that the listing road reads: default key names, other keys ignored, a
// missing required key or a value of another JSON type fails the whole document.
#include <nlohmann/json.hpp>

#include "skills/SkillPackage.h"

namespace ostrel {
namespace {

using Json = nlohmann::json;

// Carries no detail because parse() turns it into one failure for the whole document, which says
// what was being read but not which key was wrong.
struct Undecodable {};

// Returns a reference into `object`, so the result is usable only while the parsed document lives;
// parse() holds that document until its decoder has returned.
const Json& member(const Json& object, const char* key) {
    if (!object.is_object()) {
        throw Undecodable{};
    }
    const auto it = object.find(key);
    if (it == object.end()) {
        throw Undecodable{};
    }
    return *it;
}

std::string text(const Json& object, const char* key) {
    const auto& value = member(object, key);
    if (!value.is_string()) {
        throw Undecodable{};
    }
    return value.get<std::string>();
}

// The result type follows from what `decode` returns for a Json value. Parsing runs with
// exceptions off, so bad syntax comes back as a discarded value. Only Undecodable is caught around
// the decoder, so decoders must check a value's type before get<>(), whose own type error would
// pass through.
template <class Decode>
auto parse(std::string_view body, const char* what, Decode decode) -> Result<decltype(decode(Json()))> {
    const auto json = Json::parse(body, nullptr, false);
    if (json.is_discarded()) {
        return fail(Failure::transport(std::string(what) + ": not JSON"));
    }
    try {
        return decode(json);
    } catch (const Undecodable&) {
        return fail(Failure::transport(std::string(what) + ": missing or mistyped key"));
    }
}

} // namespace

Result<SkillPackage::Revision> SkillPackage::Revision::decode(std::string_view json) {
    return parse(json, "commit", [](const Json& object) {
        Revision revision;
        revision.sha = text(object, "sha");
        revision.commit.tree.sha = text(member(member(object, "commit"), "tree"), "sha");
        return revision;
    });
}

Result<SkillPackage::Tree> SkillPackage::Tree::decode(std::string_view json) {
    return parse(json, "tree", [](const Json& object) {
        Tree tree;
        tree.sha = text(object, "sha");
        const auto& truncated = member(object, "truncated");
        const auto& entries = member(object, "tree");
        if (!truncated.is_boolean() || !entries.is_array()) {
            throw Undecodable{};
        }
        tree.truncated = truncated.get<bool>();
        for (const auto& item : entries) {
            // Reading "path" first also proves that the item is an object, which the lookup of the
            // optional "size" below relies on.
            Entry entry{text(item, "path"), text(item, "type"), text(item, "mode"), text(item, "sha"),
                        std::nullopt};
            if (const auto size = item.find("size"); size != item.end() && !size->is_null()) {
                // The library stores non-negative integers as unsigned, and is_number_integer()
                // holds for both kinds. So 12 takes this branch, -1 the next, and
                // 9223372036854775808 (one above INT64_MAX) or 12.5 fails the document. A negative
                // size is kept here and refused later by matchesBlob().
                if (size->is_number_unsigned() && size->get<std::uint64_t>() <= INT64_MAX) {
                    entry.size = static_cast<std::int64_t>(size->get<std::uint64_t>());
                } else if (size->is_number_integer() && !size->is_number_unsigned()) {
                    entry.size = size->get<std::int64_t>();
                } else {
                    throw Undecodable{};
                }
            }
            tree.tree.push_back(std::move(entry));
        }
        return tree;
    });
}

} // namespace ostrel
