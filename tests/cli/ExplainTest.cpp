// `ostrel-skill explain` and the command line's grammar: no network is needed for either.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Program.h"

namespace ostrel {
namespace {

using nlohmann::ordered_json;
using test::runSkill;

std::vector<std::string> keys(const ordered_json& object) {
    std::vector<std::string> names;
    for (const auto& item : object.items())
        names.push_back(item.key());
    return names;
}

TEST(ExplainCommand, PrintsTheUnderstoodQueryAsOneObject) {
    const auto outcome = runSkill({"explain", "安装 pdf-to-markdown 到本机"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    ASSERT_TRUE(outcome.out.ends_with("}\n"));
    EXPECT_EQ(outcome.out.find('\n'), outcome.out.size() - 1); // one line
    const auto query = ordered_json::parse(outcome.out);
    EXPECT_EQ(keys(query),
              (std::vector<std::string>{"text", "terms", "names", "alias", "webDesign", "interview",
                                        "prioritize", "host", "searches", "installationName"}));
    EXPECT_EQ(query["text"], "pdf-to-markdown");
    EXPECT_EQ(query["names"], ordered_json::array({"pdf-to-markdown"}));
    EXPECT_EQ(query["searches"], ordered_json::array({"pdf-to-markdown"}));
    EXPECT_EQ(query["alias"], nullptr);
    EXPECT_EQ(query["host"], nullptr);
    EXPECT_EQ(query["installationName"], "pdf-to-markdown");
    EXPECT_EQ(query["webDesign"], false);
}

TEST(ExplainCommand, ShowsHostAliasAndIntents) {
    struct Case {
        std::vector<std::string> arguments;
        std::string key;
        ordered_json value;
    };
    const std::vector<Case> cases = {
        {{"explain", "Claude Code 的 PPT"}, "host", "claudeCode"},
        {{"explain", "pdf to markdown"}, "alias", "pdf-to-markdown"},
        {{"explain", "install pdf"}, "installationName", nullptr},
        {{"explain", "做一个网页展示产品"}, "webDesign", true},
        {{"explain", "客户访谈整理"}, "prioritize", false},
        {{"explain", "--priority", "客户访谈整理"}, "prioritize", true},
        {{"explain", "--", "--priority"}, "text", "--priority"},
    };
    for (const auto& [arguments, key, value] : cases) {
        SCOPED_TRACE(arguments.back());
        const auto outcome = runSkill(arguments);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(ordered_json::parse(outcome.out)[key], value);
    }
}

TEST(CommandLine, RefusesWordsItDoesNotKnowWithStatusTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"find", "pdf"},
        {"explain"},
        {"explain", "pdf", "tools"},
        {"explain", "--json", "pdf"},
        {"search", "--type", "video", "pdf"},
        {"search", "--type"},
        {"search", "--type", "skill", "--type", "prompt", "pdf"},
        {"show", "--host", "codex", "r1"},
        {"install", "--host", "vscode", "r1"},
        {"reference", "--version", "v1", "r1"},
        {"reference", "--kind", "skill", "r1"},
        {"reference", "--kind", "video", "--version", "v1", "r1"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const auto outcome = runSkill(arguments);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_TRUE(outcome.err.starts_with("用法：")) << outcome.err;
    }
}

} // namespace
} // namespace ostrel
