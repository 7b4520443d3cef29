/*
 * Checks whether usable() accepts a catalogue resource, and which name and purpose the resource
 * shows. Both tests are tables: a row starts from a fresh resource built by valid(), changes it
 * and compares the outcome, so rows cannot affect one another. The first table varies a field, or
 * the two version ids together, while the second varies the title and the optional source.
 */
#include <gtest/gtest.h>

#include "catalog/CatalogResource.h"

namespace ostrel {
namespace {

// This baseline must itself be usable, because only then does a false result come from the row's
// own change. The two version ids are equal, and no badge is set, so the first row also shows that
// an absent badge is accepted.
CatalogResource valid() {
    return CatalogResource{
        .id = "pdf-tools",
        .type = "skill",
        .status = "published",
        .currentVersionId = "ver_01",
        .versionId = "ver_01",
        .content = {.title = "pdf-tools · 处理 PDF 文件"},
    };
}

TEST(CatalogResourceUsable, EachRuleCanMakeAResourceUnusable) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because lambdas without captures convert to it; a row
        // that captured something would not compile.
        void (*change)(CatalogResource&);
        bool usable;
    };
    const Case cases[] = {
        {"valid as is", [](CatalogResource&) {}, true},
        {"versions differ", [](CatalogResource& r) { r.currentVersionId = "ver_02"; }, false},
        {"both versions absent",
         [](CatalogResource& r) {
             // Two empty optionals compare equal, so comparing the versions would not be enough to
             // reject this row. The expected false also demands that they are present.
             r.versionId.reset();
             r.currentVersionId.reset();
         },
         false},
        {"only versionId", [](CatalogResource& r) { r.currentVersionId.reset(); }, false},
        {"only currentVersionId", [](CatalogResource& r) { r.versionId.reset(); }, false},
        {"version with a dot", [](CatalogResource& r) { r.versionId = r.currentVersionId = "v1.2"; }, false},
        {"empty version", [](CatalogResource& r) { r.versionId = r.currentVersionId = ""; }, false},
        {"id with a dot", [](CatalogResource& r) { r.id = "pdf.tools"; }, false},
        {"id with a slash", [](CatalogResource& r) { r.id = "pdf/tools"; }, false},
        {"id of 128 characters", [](CatalogResource& r) { r.id = std::string(128, 'a'); }, true},
        {"id of 129 characters", [](CatalogResource& r) { r.id = std::string(129, 'a'); }, false},
        {"id with a line break at the end", [](CatalogResource& r) { r.id = "pdf-tools\n"; }, false},
        {"id with a full-width letter", [](CatalogResource& r) { r.id = "pdｆ"; }, false},
        {"empty id", [](CatalogResource& r) { r.id = ""; }, false},
        {"draft", [](CatalogResource& r) { r.status = "draft"; }, false},
        {"Published", [](CatalogResource& r) { r.status = "Published"; }, false},
        {"title of spaces and a line break", [](CatalogResource& r) { r.content.title = "  \n "; }, false},
        {"title of ideographic spaces", [](CatalogResource& r) { r.content.title = "\u3000\u3000"; }, false},
        {"empty title", [](CatalogResource& r) { r.content.title = ""; }, false},
        {"badge clear", [](CatalogResource& r) { r.securityBadge = CatalogResource::Badge{"clear"}; }, true},
        {"badge review", [](CatalogResource& r) { r.securityBadge = CatalogResource::Badge{"review"}; },
         true},
        {"badge unknown", [](CatalogResource& r) { r.securityBadge = CatalogResource::Badge{"unknown"}; },
         true},
        {"badge Clear", [](CatalogResource& r) { r.securityBadge = CatalogResource::Badge{"Clear"}; }, false},
        {"badge blocked", [](CatalogResource& r) { r.securityBadge = CatalogResource::Badge{"blocked"}; },
         false},
        {"type plays no part", [](CatalogResource& r) { r.type = "workflow"; }, true},
    };
    for (const auto& c : cases) {
        CatalogResource resource = valid();
        c.change(resource);
        // EXPECT lets the remaining rows run after a mismatch, and the label tells which row
        // failed.
        EXPECT_EQ(resource.usable(), c.usable) << c.what;
    }
}

TEST(CatalogResourceNames, NameAndPurposeComeFromTheTitleUnlessASourceNamesIt) {
    struct Case {
        const char* title;
        std::optional<CatalogResource::Source> source;
        const char* name;
        const char* purpose;
    };
    // The title is split at the first " · ", spaces included: "a · b · c" gives "a" and "b · c".
    // Without that separator, name and purpose are both the whole title. A source replaces the
    // name only, so "PDF 工具 · 合并" with pdf-kit keeps the purpose 合并.
    const Case cases[] = {
        {"pdf-tools · 把 PDF 转成文字", std::nullopt, "pdf-tools", "把 PDF 转成文字"},
        {"a · b · c", std::nullopt, "a", "b · c"},
        {"网页设计助手", std::nullopt, "网页设计助手", "网页设计助手"},
        {"a·b", std::nullopt, "a·b", "a·b"}, // no spaces around the dot: not a separator
        {"a - b", std::nullopt, "a - b", "a - b"},
        {"a · ", std::nullopt, "a", ""},
        {" · b", std::nullopt, "", "b"},
        {"PDF 工具 · 合并", CatalogResource::Source{"acme/skills", "pdf-kit"}, "pdf-kit", "合并"},
        {"无分隔", CatalogResource::Source{"acme/skills", "pdf-kit"}, "pdf-kit", "无分隔"},
    };
    for (const auto& c : cases) {
        CatalogResource resource = valid();
        resource.content.title = c.title;
        resource.githubStarsSource = c.source;
        EXPECT_EQ(resource.name(), c.name) << c.title;
        EXPECT_EQ(resource.purpose(), c.purpose) << c.title;
    }
}

} // namespace
} // namespace ostrel
