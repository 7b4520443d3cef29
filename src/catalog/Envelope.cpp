/*
 * Decodes the JSON text of a catalogue answer into typed records, all or nothing. decodeData
 * parses the text and passes its data member to the decoder of the wanted payload, which fills the
 * record through small readers that each check presence or type. A reader that meets a bad field
 * throws Malformed, which abandons the half-built record and becomes an ordinary failure in
 * decodeData. The readers pass references into the parsed document, while the finished records own
 * copies of their strings.
 */
#include "catalog/Envelope.h"

#include <nlohmann/json.hpp>

#include "catalog/CatalogError.h"

namespace ostrel::SkillCatalog {
namespace {

using nlohmann::json;

// Thrown inside this file only, at the first field that breaks the presence or type rules.
struct Malformed {};

// Returns its argument so that the check can wrap an expression. Without it a value of another
// type would look like an object with no members, since find on a non-object returns end().
const json& object(const json& value) {
    if (!value.is_object()) {
        throw Malformed{};
    }
    return value;
}

// The member `key`, or nullptr when it is missing or null.
const json* present(const json& owner, const char* key) {
    auto found = owner.find(key);
    if (found == owner.end() || found->is_null()) {
        return nullptr;
    }
    // Points into owner, so it is valid only while the parsed document lives.
    return &*found;
}

const json& required(const json& owner, const char* key) {
    const json* value = present(owner, key);
    if (!value) {
        throw Malformed{};
    }
    return *value;
}

std::string text(const json& value) {
    if (!value.is_string()) {
        throw Malformed{};
    }
    return value.get<std::string>();
}

std::string requiredText(const json& owner, const char* key) {
    return text(required(owner, key));
}

// Missing and null both give none, but a value of the wrong type, such as 42, still fails the
// whole body.
std::optional<std::string> optionalText(const json& owner, const char* key) {
    const json* value = present(owner, key);
    return value ? std::optional(text(*value)) : std::nullopt;
}

bool boolean(const json& value) {
    if (!value.is_boolean()) {
        throw Malformed{};
    }
    return value.get<bool>();
}

template <class Decode> auto list(const json& value, Decode decode) {
    if (!value.is_array()) {
        throw Malformed{};
    }
    // The decltype only names the element type; decode is not run on the array itself.
    std::vector<decltype(decode(value))> items;
    items.reserve(value.size());
    for (const json& item : value) {
        items.push_back(decode(item));
    }
    return items;
}

// Checks presence and type, not meaning: a status of "draft" decodes here and is left for
// CatalogResource::usable() to turn down.
CatalogResource resource(const json& value) {
    object(value);
    CatalogResource r;
    r.id = requiredText(value, "id");
    r.type = requiredText(value, "type");
    r.status = requiredText(value, "status");
    r.currentVersionId = optionalText(value, "currentVersionId");
    r.versionId = optionalText(value, "versionId");
    if (const json* badge = present(value, "securityBadge")) {
        r.securityBadge = CatalogResource::Badge{requiredText(object(*badge), "status")};
    }
    const json& content = object(required(value, "content"));
    r.content.title = requiredText(content, "title");
    r.content.summary = optionalText(content, "summary");
    if (const json* tools = present(content, "tools")) {
        r.content.tools = list(*tools, text);
    }
    if (const json* source = present(value, "githubStarsSource")) {
        object(*source);
        r.githubStarsSource =
            CatalogResource::Source{requiredText(*source, "repository"), requiredText(*source, "name")};
    }
    r.platformNote = optionalText(value, "platformNote");
    return r;
}

InstallGuide guide(const json& value) {
    object(value);
    InstallGuide g;
    g.id = requiredText(value, "id");
    g.status = requiredText(value, "status");
    g.name = requiredText(value, "name");
    g.displayName = requiredText(value, "displayName");
    g.versionId = requiredText(value, "versionId");
    g.currentVersionId = requiredText(value, "currentVersionId");

    // All four members are optional, so this object check is what rejects a source given as a
    // string or an array.
    const json& source = object(required(value, "source"));
    g.source.provider = optionalText(source, "provider");
    g.source.repository = optionalText(source, "repository");
    g.source.path = optionalText(source, "path");
    g.source.commit = optionalText(source, "commit");

    if (const json* acquisition = present(value, "acquisition")) {
        object(*acquisition);
        // The acquisition may be absent, but once there it needs a JSON true or false; the string
        // "true" or the number 1 fails the body.
        g.acquisition = InstallGuide::Acquisition{boolean(required(*acquisition, "sourcePinned")),
                                                  optionalText(*acquisition, "entryPath")};
    }

    const json& security = object(required(value, "security"));
    g.security.status = requiredText(security, "status");
    // An empty checks array is accepted, a missing or null one is not; the same holds for
    // environments below.
    g.security.checks = list(required(security, "checks"), [](const json& check) {
        object(check);
        return InstallGuide::Security::Check{requiredText(check, "title"), requiredText(check, "status")};
    });

    g.environments = list(required(value, "environments"), [](const json& host) {
        object(host);
        return InstallGuide::Host{requiredText(host, "id"), requiredText(host, "status")};
    });
    return g;
}

// Left without a general body, so a payload type lacking a specialisation does not build. The
// optional guide needs none, as decodeData handles it before getting here.
template <class Payload> Payload payload(const json& data);

template <> CatalogResource payload<CatalogResource>(const json& data) {
    return resource(data);
}

template <> ListBody payload<ListBody>(const json& data) {
    return ListBody{list(required(object(data), "items"), resource)};
}

template <> InstallGuide payload<InstallGuide>(const json& data) {
    return guide(data);
}

} // namespace

template <class Payload> Result<Payload> decodeData(std::string_view body) {
    // With exceptions off, a syntax error yields a discarded value, which is tested before
    // anything is read from it.
    json document = json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) {
        return fail(CatalogError::undecodable());
    }
    try {
        object(document);
        // required() treats null as missing, so this payload looks the member up itself:
        // {"data":null} succeeds with an empty optional, while {} fails.
        if constexpr (std::is_same_v<Payload, std::optional<InstallGuide>>) {
            auto data = document.find("data");
            if (data == document.end()) {
                throw Malformed{};
            }
            if (data->is_null()) {
                return std::optional<InstallGuide>();
            }
            return std::optional(guide(*data));
        } else {
            return payload<Payload>(required(document, "data"));
        }
    } catch (const Malformed&) {
        return fail(CatalogError::undecodable());
    }
}

// The template body is visible only here, so a new payload type needs a line in this list as well
// as the matching extern declaration in the header.
template Result<CatalogResource> decodeData<CatalogResource>(std::string_view);
template Result<ListBody> decodeData<ListBody>(std::string_view);
template Result<InstallGuide> decodeData<InstallGuide>(std::string_view);
template Result<std::optional<InstallGuide>> decodeData<std::optional<InstallGuide>>(std::string_view);

} // namespace ostrel::SkillCatalog
