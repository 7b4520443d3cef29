// The quick-go palette's rows for what the user types.
#include <gtest/gtest.h>

#include "site/PaletteChoices.h"

namespace ostrel {
namespace {

std::vector<std::string> labels(const std::vector<PaletteChoice>& rows) {
    std::vector<std::string> out;
    for (const PaletteChoice& row : rows) {
        out.push_back(row.label);
    }
    return out;
}

TEST(PaletteChoices, BlankQueriesListTheFirstSevenMainSections) {
    const std::vector<std::string> first{"发现", "维莫 AI", "资源库",        "社区",
                                         "消息", "工作台",  "收藏与已获资源"};
    for (const char* query : {"", "   ", "\u3000 "}) {
        auto rows = PaletteChoices::of(query);
        EXPECT_EQ(labels(rows), first) << '"' << query << '"';
        ASSERT_EQ(rows.size(), 7u);
        EXPECT_EQ(rows[1].mainPosition, 2) << "the shortcut digit of the second row";
        EXPECT_EQ(rows[6].mainPosition, 7);
    }
}

struct QueryRow {
    const char* query;
    std::vector<std::string> labels;
};

TEST(PaletteChoices, TypedTextPutsTheSiteSearchFirstThenMatches) {
    const QueryRow rows[] = {
        {"skill", {"搜索全站 · skill", "资源库", "分享 Skill", "Skill 资源"}},
        {"SKILL", {"搜索全站 · SKILL", "资源库", "分享 Skill", "Skill 资源"}},
        {" 社区", {"搜索全站 ·  社区", "社区"}},
        {"community", {"搜索全站 · community"}}, // paths are not searched
        {"管理台", {"搜索全站 · 管理台", "运营管理工作台"}},
    };
    for (const QueryRow& row : rows) {
        EXPECT_EQ(labels(PaletteChoices::of(row.query)), row.labels) << row.query;
    }
}

TEST(PaletteChoices, SiteSearchRowCarriesTheSearchPathAndAtMostSevenRowsShow) {
    auto rows = PaletteChoices::of("skill");
    EXPECT_EQ(rows.front().path, "/community/search?q=skill");
    EXPECT_EQ(rows.front().symbol, "magnifyingglass");
    EXPECT_EQ(rows.front().mainPosition, std::nullopt);
    EXPECT_EQ(rows[1].mainPosition, 3) << "资源库 is the third main section";
    EXPECT_EQ(rows[2].mainPosition, std::nullopt);
    // A single common character matches many entries; the list stops at seven.
    EXPECT_EQ(PaletteChoices::of("i").size(), 7u);
}

TEST(PaletteChoices, SelectionWrapsAround) {
    EXPECT_EQ(PaletteChoices::previous(0, 4), 3u);
    EXPECT_EQ(PaletteChoices::next(3, 4), 0u);
    EXPECT_EQ(PaletteChoices::next(1, 4), 2u);
    EXPECT_EQ(PaletteChoices::previous(0, 0), 0u);
}

} // namespace
} // namespace ostrel
