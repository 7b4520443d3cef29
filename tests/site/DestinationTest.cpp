#include <gtest/gtest.h>

#include <unordered_set>

#include "site/Destination.h"
#include "site/Site.h"

namespace ostrel {
namespace {

TEST(Destination, KeepsTheMenuOrderOfEveryEntry) {
    // Menu item tags are 100 plus these indices; moving an entry would change what a saved shortcut opens.
    const std::string_view paths[] = {
        "/community/discover",
        "/community/ai",
        "/community/library",
        "/community/topics",
        "/community/messages",
        "/community/profile",
        "/community/resources/library",
        "/community/creator",
        "/community/tools/experience",
        "/community/creator/new/note",
        "/community/creator/new/discussion",
        "/community/creator/new/prompt",
        "/community/creator/new/skill",
        "/",
        "/community/library?type=skill",
        "/community/library?type=prompt",
        "/community/library?type=pack",
        "/community/profile/lists",
        "/community/tools/instant",
        "/community/tools/playground",
        "/pricing",
        "/orders",
        "/downloads",
        "/account/security",
        "/community/feedback",
        "/help",
        "/community/about",
        "/admin",
    };
    ASSERT_EQ(Destination::all.size(), std::size(paths));
    for (size_t i = 0; i < std::size(paths); ++i) {
        EXPECT_EQ(Destination::all[i].path, paths[i]) << i;
    }
    EXPECT_EQ(Destination::main[0], Destination::discover);
    EXPECT_EQ(Destination::main[1], Destination::ai);
    EXPECT_EQ(Destination::main[2], Destination::library);
    EXPECT_EQ(Destination::more[0], Destination::home);
    EXPECT_EQ(Destination::more[12], Destination::help);
    EXPECT_EQ(Destination::more[14], Destination::operations);
    EXPECT_EQ(Destination::main[4].label, "消息");
    EXPECT_EQ(Destination::publishing[2].label, "分享 Prompt");
    EXPECT_EQ(Destination::operations.keywords, "管理台 后台 运营数据 运维服务台 审核 admin");
    EXPECT_EQ(Destination::help.keywords, "");
}

TEST(Destination, EveryPathIsAnAddressOfTheSite) {
    const Site site = *Site::create("https://ostrel.example", Settings::builtIn());
    for (const Destination& destination : Destination::all) {
        auto url = site.url(destination.path);
        ASSERT_TRUE(url) << destination.path;
        EXPECT_EQ(url->str(), "https://ostrel.example" + std::string(destination.path));
    }
}

TEST(Destination, IsEqualAndHashedOnAllFourFields) {
    std::unordered_set<Destination> distinct(Destination::all.begin(), Destination::all.end());
    EXPECT_EQ(distinct.size(), Destination::all.size());
    Destination renamed = Destination::discover;
    renamed.keywords = "";
    EXPECT_NE(renamed, Destination::discover);
    EXPECT_FALSE(distinct.contains(renamed));
    EXPECT_TRUE(distinct.contains(Destination::discover));
}

TEST(Destination, SelectsTheSectionOfAPath) {
    struct Case {
        const char* path;
        std::optional<Destination> section;
    };
    const Case cases[] = {
        {"/community", Destination::ai},
        {"/community/", Destination::ai},
        {"/community/post/abc", Destination::discover},
        {"/community/post/", Destination::discover},
        {"/community/skills/s1", Destination::library},
        {"/community/prompts/p1/versions", Destination::library},
        {"/community/topics/123", Destination::main[3]},
        {"/community/topics", Destination::main[3]},
        {"/community/topicsfoo", std::nullopt},
        {"/community/discover", Destination::discover},
        {"/community/ai/chat/1", Destination::ai},
        {"/community/profile/lists", Destination::main[5]},
        {"/community/resources/library/x", Destination::main[6]},
        {"/community/creator/new/note", Destination::main[7]},
        {"/community/tools/experience", Destination::main[8]},
        {"/community/tools/instant", std::nullopt},
        {"/community/skills", std::nullopt},
        {"/pricing", std::nullopt},
        {"/", std::nullopt},
        {"/help", std::nullopt},
        {"/admin", std::nullopt},
        {"", std::nullopt},
        {"/Community/discover", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Destination::selected(c.path), c.section) << c.path;
    }
}

TEST(Destination, TurnsTypedTextIntoASiteSearchPath) {
    struct Case {
        const char* text;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"  a+b 提示词  ", "/community/search?q=a%2Bb%20%E6%8F%90%E7%A4%BA%E8%AF%8D"},
        {"skill", "/community/search?q=skill"},
        {"\n\tprompt\r\n", "/community/search?q=prompt"},
        // An ideographic space and a no-break space are trimmed; the inner one stays.
        {"\u3000写作\u3000助手\u00A0", "/community/search?q=%E5%86%99%E4%BD%9C%E3%80%80%E5%8A%A9%E6%89%8B"},
        {"a&b=c#d?e/f%g", "/community/search?q=a%26b%3Dc%23d%3Fe%2Ff%25g"},
        {"C++ 1.0_x~y-z", "/community/search?q=C%2B%2B%201.0_x~y-z"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\n\r\t\u3000\u2028", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Destination::search(c.text), c.path) << c.text;
    }
}

TEST(Destination, OpensNewWindowsOnTheStoredStartPage) {
    struct Case {
        const char* stored;
        Destination start;
    };
    const Case cases[] = {
        {"/", Destination::home},
        {"/community/messages", Destination::main[4]},
        {"/community/discover", Destination::discover},
        {"/community/tools/experience", Destination::main[8]},
        {"/pricing", Destination::discover},
        {"/help", Destination::discover},
        {"/community/messages/", Destination::discover},
        {"", Destination::discover},
        {"https://ostrel.example/", Destination::discover},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Destination::start(c.stored), c.start) << c.stored;
    }
}

} // namespace
} // namespace ostrel
