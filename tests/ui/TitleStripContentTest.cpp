/*
 * Pins down the rules that turn page state into title strip content: foreign host, stop symbol,
 * operations entry, zoom title, skill text and unread badge. The rules are static functions called
 * with plain values, so no window or main loop is involved, and tables or single calls spell out
 * the edge cases.
 */
#include <gtest/gtest.h>

#include "support/TestSettings.h"
#include "ui/TitleStripContent.h"

namespace ostrel {
namespace {

// Dereferences the result directly, so the address and the settings must form a valid site.
Site production() {
    return *Site::create("https://ostrel.example", test::productionSettings());
}

std::optional<Url> url(const char* text) {
    return Url::parse(text);
}

TEST(TitleStripContent, ForeignPageWithHostShowsItsHostInsteadOfThePill) {
    const auto site = production();
    struct Case {
        std::optional<Url> url;
        std::optional<std::string> host;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {url("https://ostrel.example/community/discover"), std::nullopt},
        {url("https://accounts.example.com/login?next=1"), "accounts.example.com"},
        {url("https://pay.example.net/checkout"), "pay.example.net"},
        // A foreign page without host keeps the pill.
        {url("data:text/html,hello"), std::nullopt},
        {url("about:blank"), std::nullopt},
        {url("file:///tmp/page.html"), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TitleStripContent::foreignHost(site, c.url), c.host) << (c.url ? c.url->str() : "none");
    }
}

TEST(TitleStripContent, StopShowsOnlyWhileAReadyPageLoads) {
    EXPECT_TRUE(TitleStripContent::showsStop(true, true));
    // The very first load keeps the reload symbol.
    EXPECT_FALSE(TitleStripContent::showsStop(true, false));
    EXPECT_FALSE(TitleStripContent::showsStop(false, true));
    EXPECT_FALSE(TitleStripContent::showsStop(false, false));
}

TEST(TitleStripContent, OperationsEntryHidesOnTheConsoleItself) {
    EXPECT_TRUE(TitleStripContent::showsOperationsEntry(true, url("https://ostrel.example/community/ai")));
    EXPECT_TRUE(TitleStripContent::showsOperationsEntry(true, std::nullopt));
    // Only the console page itself hides the entry. The deeper path /admin/users keeps it, while
    // /admin?tab=1 still counts as the console because the query is ignored.
    EXPECT_TRUE(TitleStripContent::showsOperationsEntry(true, url("https://ostrel.example/admin/users")));
    EXPECT_FALSE(TitleStripContent::showsOperationsEntry(true, url("https://ostrel.example/admin")));
    EXPECT_FALSE(TitleStripContent::showsOperationsEntry(true, url("https://ostrel.example/admin?tab=1")));
    // The first argument must be true as well: a page that would otherwise show the entry hides it
    // here.
    EXPECT_FALSE(TitleStripContent::showsOperationsEntry(false, url("https://ostrel.example/community/ai")));
}

TEST(TitleStripContent, ResetEntryNamesTheZoomAsWholePercent) {
    EXPECT_EQ(TitleStripContent::resetZoomTitle(1.25), "恢复实际大小  ·  当前 125%");
    EXPECT_EQ(TitleStripContent::resetZoomTitle(1.0), "恢复实际大小  ·  当前 100%");
    EXPECT_EQ(TitleStripContent::resetZoomTitle(0.8), "恢复实际大小  ·  当前 80%");
    // The factor 1.1 has no exact binary form, yet the title must still read 110% with no
    // decimals.
    EXPECT_EQ(TitleStripContent::resetZoomTitle(1.1), "恢复实际大小  ·  当前 110%");
}

TEST(TitleStripContent, SkillButtonDropsItsTextInNarrowWindows) {
    EXPECT_TRUE(TitleStripContent::showsSkillText(false));
    EXPECT_FALSE(TitleStripContent::showsSkillText(true));
}

TEST(TitleStripContent, UnreadBadgeHidesForZeroAndEmpty) {
    EXPECT_FALSE(TitleStripContent::showsUnread(""));
    EXPECT_FALSE(TitleStripContent::showsUnread("0"));
    EXPECT_TRUE(TitleStripContent::showsUnread("3"));
    EXPECT_TRUE(TitleStripContent::showsUnread("99+"));
    // Only the empty text and the exact text "0" hide the badge. The count is handled as text, so
    // "00" shows even though its numeric value is zero, and "99+" needs no parsing.
    EXPECT_TRUE(TitleStripContent::showsUnread("00"));
}

} // namespace
} // namespace ostrel
