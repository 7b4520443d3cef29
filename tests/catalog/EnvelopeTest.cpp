/*
 * Checks how JSON reply bodies become resources, guides and lists through decodeData. Two complete
 * documents serve as the starting point: they are decoded and compared whole, then damaged one
 * member at a time to learn which members may be missing. Further tests cover the outer object
 * with its data member, wrong types, and null data. A body either decodes completely or fails as a
 * whole, and where the error is compared it is the same fixed message.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "catalog/CatalogError.h"
#include "catalog/Envelope.h"

namespace ostrel {
namespace {

using nlohmann::json;
using SkillCatalog::decodeData;
using SkillCatalog::ListBody;

// The one message expected for decoding failures, whatever the cause: a missing member, a wrong
// type, broken JSON or bytes that are not UTF-8.
const std::string undecodable = "未能核对资源库返回的资料。请重新加载。";

// Holds every member the presence table names, since that test looks each one up by pointer and
// json::at throws if it is not there. It also carries members such as cover, stars and author that
// the expected object lacks, so decoding must ignore what it does not know.
json fullResource() {
    return json::parse(R"({
        "id": "pdf-tools", "type": "skill", "status": "published",
        "currentVersionId": "v2", "versionId": "v2",
        "securityBadge": {"status": "clear", "checkedAt": "2026-01-01"},
        "content": {"title": "pdf-tools · 处理 PDF", "summary": "合并与拆分", "tools": ["python", "qpdf"],
                    "cover": "x.png"},
        "githubStarsSource": {"repository": "acme/skills", "name": "pdf-tools", "stars": 12},
        "platformNote": "note",
        "author": {"name": "someone"}
    })");
}

// The lists checks and environments have one element each so that pointers such as
// /environments/0/id resolve. The member extra has no counterpart in the expected guide and must
// be ignored.
json fullGuide() {
    return json::parse(R"({
        "id": "pdf-tools", "status": "published", "name": "pdf-tools", "displayName": "PDF 工具",
        "versionId": "v2", "currentVersionId": "v2",
        "source": {"provider": "github", "repository": "acme/skills", "path": "skills/pdf",
                   "commit": "0123456789abcdef0123456789abcdef01234567"},
        "acquisition": {"sourcePinned": true, "entryPath": "skills/pdf/SKILL.md"},
        "security": {"status": "passed", "checks": [{"title": "没有可执行脚本", "status": "clear"}]},
        "environments": [{"id": "codex", "status": "verified"}],
        "extra": 1
    })");
}

// The inner braces form a pair whose first element is a string, which the JSON library turns into
// an object member: the result is {"data": ...}, not an array.
std::string envelope(const json& data) {
    return json{{"data", data}}.dump();
}

TEST(CatalogDecoding, ReadsEveryFieldOfAResource) {
    auto decoded = decodeData<CatalogResource>(envelope(fullResource()));
    // ASSERT ends the test here on failure, so the dereference below never touches an empty
    // result; the description shows why decoding failed.
    ASSERT_TRUE(decoded) << decoded.error().description();
    CatalogResource expected{
        .id = "pdf-tools",
        .type = "skill",
        .status = "published",
        .currentVersionId = "v2",
        .versionId = "v2",
        .securityBadge = CatalogResource::Badge{"clear"},
        .content = {.title = "pdf-tools · 处理 PDF",
                    .summary = "合并与拆分",
                    .tools = std::vector<std::string>{"python", "qpdf"}},
        .githubStarsSource = CatalogResource::Source{"acme/skills", "pdf-tools"},
        .platformNote = "note",
    };
    // Comparing whole objects also catches a value that ends up in the wrong field.
    EXPECT_EQ(*decoded, expected);
}

TEST(CatalogDecoding, ReadsEveryFieldOfAGuide) {
    auto decoded = decodeData<InstallGuide>(envelope(fullGuide()));
    ASSERT_TRUE(decoded) << decoded.error().description();
    InstallGuide expected{
        .id = "pdf-tools",
        .status = "published",
        .name = "pdf-tools",
        .displayName = "PDF 工具",
        .versionId = "v2",
        .currentVersionId = "v2",
        .source = {"github", "acme/skills", "skills/pdf", "0123456789abcdef0123456789abcdef01234567"},
        .acquisition = InstallGuide::Acquisition{true, "skills/pdf/SKILL.md"},
        .security = {"passed", {{"没有可执行脚本", "clear"}}},
        .environments = {{"codex", "verified"}},
    };
    EXPECT_EQ(*decoded, expected);
}

// How the document behaves when the member at `pointer` is removed, set to null, or given a wrong type.
struct PresenceCase {
    const char* pointer;
    // Required is relative to the parent. /securityBadge may be absent, but once it is there its
    // status must be too. For an optional member, both removal and null must still decode.
    bool required;
};

// Runs up to three variants of one document, each made from a fresh copy of full, so damage does
// not add up. The decoder is passed in as a callable because the resource and guide tests decode
// to different types.
void expectPresenceRules(const json& full, const PresenceCase& c, auto decode) {
    SCOPED_TRACE(c.pointer);
    json::json_pointer at(c.pointer);

    // An element of a list cannot be missing, only null or of the wrong type.
    if (full.at(at.parent_pointer()).is_object()) {
        json missing = full;
        // Removal goes through the parent: for /content/title, the parent is /content and the
        // erased key is title.
        missing.at(at.parent_pointer()).erase(at.back());
        auto whenMissing = decode(envelope(missing));
        // The ASSERT guards the call to error() below, which is only valid on a failed result. In
        // this helper it leaves only the current call, so the caller's loop goes on to the next
        // pointer.
        ASSERT_EQ(whenMissing.has_value(), !c.required);
        if (c.required) {
            EXPECT_EQ(whenMissing.error(), Failure::message(undecodable));
        }
    }
    json null = full;
    // The member stays in place with a null value, which must give the same outcome as removing
    // it.
    null.at(at) = nullptr;
    auto whenNull = decode(envelope(null));
    ASSERT_EQ(whenNull.has_value(), !c.required);
    if (c.required) {
        EXPECT_EQ(whenNull.error(), Failure::message(undecodable));
    }
    json wrongType = full;
    // None of the members in the tables is a number, so 7 is the wrong type for each. This must
    // fail even for optional members: absent is allowed, malformed is not.
    wrongType.at(at) = 7;
    auto whenWrong = decode(envelope(wrongType));
    ASSERT_FALSE(whenWrong);
    EXPECT_EQ(whenWrong.error(), Failure::message(undecodable));
}

TEST(CatalogDecoding, ResourceFieldsFollowTheirPresenceRules) {
    const PresenceCase cases[] = {
        {"/id", true},
        {"/type", true},
        {"/status", true},
        {"/currentVersionId", false},
        {"/versionId", false},
        {"/securityBadge", false},
        {"/securityBadge/status", true},
        {"/content", true},
        {"/content/title", true},
        {"/content/summary", false},
        {"/content/tools", false},
        {"/content/tools/0", true}, // a list holds no nulls
        {"/githubStarsSource", false},
        {"/githubStarsSource/repository", true},
        {"/githubStarsSource/name", true},
        {"/platformNote", false},
    };
    for (const auto& c : cases) {
        expectPresenceRules(fullResource(), c,
                            [](const std::string& body) { return decodeData<CatalogResource>(body); });
    }
}

// Guides are stricter about versions than resources: both ids are required here. The source object
// is required while its members are optional; acquisition is the reverse, optional itself but with
// a required sourcePinned.
TEST(CatalogDecoding, GuideFieldsFollowTheirPresenceRules) {
    const PresenceCase cases[] = {
        {"/id", true},
        {"/status", true},
        {"/name", true},
        {"/displayName", true},
        {"/versionId", true},
        {"/currentVersionId", true},
        {"/source", true},
        {"/source/provider", false},
        {"/source/repository", false},
        {"/source/path", false},
        {"/source/commit", false},
        {"/acquisition", false},
        {"/acquisition/sourcePinned", true},
        {"/acquisition/entryPath", false},
        {"/security", true},
        {"/security/status", true},
        {"/security/checks", true},
        {"/security/checks/0/title", true},
        {"/security/checks/0/status", true},
        {"/environments", true},
        {"/environments/0", true},
        {"/environments/0/id", true},
        {"/environments/0/status", true},
    };
    for (const auto& c : cases) {
        expectPresenceRules(fullGuide(), c,
                            [](const std::string& body) { return decodeData<InstallGuide>(body); });
    }
}

TEST(CatalogDecoding, MissingOptionalFieldsStayAbsentWithoutDefaults) {
    auto decoded = decodeData<CatalogResource>(
        R"({"data": {"id": "a", "type": "prompt", "status": "draft", "content": {"title": "t"}}})");
    ASSERT_TRUE(decoded);
    // The expected object leaves the optional fields unset, so a decoder that filled in an empty
    // string or an empty list instead would fail the comparison.
    EXPECT_EQ(*decoded,
              (CatalogResource{.id = "a", .type = "prompt", .status = "draft", .content = {.title = "t"}}));

    auto guide = decodeData<InstallGuide>(R"({"data": {"id": "a", "status": "published", "name": "n",
        "displayName": "N", "versionId": "v", "currentVersionId": "v", "source": {},
        "security": {"status": "passed", "checks": []}, "environments": []}})");
    ASSERT_TRUE(guide);
    // An empty source object is valid and equals a default Source, whereas acquisition, missing
    // altogether, stays an empty optional.
    EXPECT_EQ(guide->source, InstallGuide::Source{});
    EXPECT_FALSE(guide->acquisition);
}

TEST(CatalogDecoding, WrongTypesFailTheDocument) {
    // Each body has exactly one wrong type: a string for a list, an array for an object, a string
    // for an object, a number for a string and a boolean for a string.
    const char* bodies[] = {
        R"({"data": {"id": "a", "type": "skill", "status": "published", "content": {"title": "t", "tools": "python"}}})",
        R"({"data": {"id": "a", "type": "skill", "status": "published", "content": ["t"]}})",
        R"({"data": {"id": "a", "type": "skill", "status": "published", "content": {"title": "t"}, "securityBadge": "clear"}})",
        R"({"data": {"id": 12, "type": "skill", "status": "published", "content": {"title": "t"}}})",
        R"({"data": {"id": "a", "type": "skill", "status": true, "content": {"title": "t"}}})",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        auto decoded = decodeData<CatalogResource>(body);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error(), Failure::message(undecodable));
    }

    json guide = fullGuide();
    // Only a real JSON boolean counts. Neither the string "true" nor the number 1 is converted.
    guide["acquisition"]["sourcePinned"] = "true";
    EXPECT_FALSE(decodeData<InstallGuide>(envelope(guide)));
    guide["acquisition"]["sourcePinned"] = 1;
    EXPECT_FALSE(decodeData<InstallGuide>(envelope(guide)));
}

TEST(CatalogDecoding, EnvelopeRules) {
    struct Case {
        const char* body;
        bool decodes;
        // Compared only when decodes is true; failing rows carry 0 as a filler.
        std::size_t items;
    };
    // Members beside data or items, such as meta and total, are ignored. The outermost value must
    // be an object, items must be a list, and nothing may follow the closing brace. The last row
    // is an ordinary string literal because a raw one would not turn \xff into the single invalid
    // byte.
    const Case lists[] = {
        {R"({"data": {"items": []}})", true, 0},
        {R"({"data": {"items": [], "total": 0}, "meta": {}})", true, 0},
        {R"({"data": {"items": [{"id": "a", "type": "skill", "status": "published", "content": {"title": "t"}}]}})",
         true, 1},
        // One item without content fails the whole list.
        {R"({"data": {"items": [{"id": "a", "type": "skill", "status": "published", "content": {"title": "t"}},
                                {"id": "b", "type": "skill", "status": "published"}]}})",
         false, 0},
        {R"({"data": {"items": [null]}})", false, 0},
        {R"({"data": {"items": null}})", false, 0},
        {R"({"data": {}})", false, 0},
        {R"({"data": null})", false, 0},
        {R"({"items": []})", false, 0},
        {R"([{"data": {"items": []}}])", false, 0},
        {R"({"data": {"items": []}} trailing)", false, 0},
        {R"({"data": {"items": [)", false, 0},
        {"", false, 0},
        {"{\"data\": {\"items\": [{\"id\": \"a\xff\", \"type\": \"skill\", \"status\": \"published\", "
         "\"content\": {\"title\": \"t\"}}]}}",
         false, 0}, // not UTF-8
    };
    for (const auto& c : lists) {
        SCOPED_TRACE(c.body);
        auto decoded = decodeData<ListBody>(c.body);
        ASSERT_EQ(decoded.has_value(), c.decodes);
        if (decoded) {
            EXPECT_EQ(decoded->items.size(), c.items);
        } else {
            EXPECT_EQ(decoded.error(), Failure::message(undecodable));
        }
    }
}

// Two layers are involved: the outer result says whether the body decoded, the inner optional
// whether there is a guide. Null data succeeds with an empty inner optional, but only when the
// requested type is optional.
TEST(CatalogDecoding, NullDataIsTheAbsenceOfAnOptionalGuideOnly) {
    auto absent = decodeData<std::optional<InstallGuide>>(R"({"data": null})");
    ASSERT_TRUE(absent);
    EXPECT_FALSE(*absent);

    auto present = decodeData<std::optional<InstallGuide>>(envelope(fullGuide()));
    ASSERT_TRUE(present);
    ASSERT_TRUE(*present);
    EXPECT_EQ((*present)->name, "pdf-tools");

    // A body without data is an error rather than an absent guide, and so is a guide that is
    // present but incomplete.
    EXPECT_FALSE(decodeData<std::optional<InstallGuide>>(R"({})"));
    EXPECT_FALSE(decodeData<std::optional<InstallGuide>>(R"({"data": {"id": "a"}})"));
    EXPECT_FALSE(decodeData<InstallGuide>(R"({"data": null})"));
    EXPECT_FALSE(decodeData<CatalogResource>(R"({"data": null})"));
}

} // namespace
} // namespace ostrel
