/*
 * Runs lists of arguments through `LaunchArguments::problem` and compares the message with the one
 * expected for the refused argument.
 */
#include <gtest/gtest.h>

#include "app/LaunchArguments.h"

namespace ostrel {
namespace {

TEST(LaunchArguments, TakesOptionsAndCompleteWebAddressesOnly) {
    // `refused` is the argument the message must quote; without a value the list is accepted. A
    // good address does not hide a bad one after it, and after "--" a leading dash no longer marks
    // an option, so "-not-an-option" is refused as an address.
    const struct {
        std::vector<std::string_view> arguments;
        std::optional<std::string_view> refused;
    } cases[] = {
        {{}, std::nullopt},
        {{"https://ostrel.example/community/discover"}, std::nullopt},
        {{"http://other.example/page?q=1", "--gapplication-service"}, std::nullopt},
        {{"ostrel.example/community"}, "ostrel.example/community"},
        {{"https://ostrel.example", "mailto:hello@ostrel.example"}, "mailto:hello@ostrel.example"},
        {{"file:///etc/passwd"}, "file:///etc/passwd"},
        {{"https://"}, "https://"},
        {{"--", "-not-an-option"}, "-not-an-option"},
    };
    for (const auto& entry : cases) {
        const auto problem = LaunchArguments::problem(entry.arguments);
        if (!entry.refused) {
            EXPECT_FALSE(problem) << *problem;
            continue;
        }
        ASSERT_TRUE(problem) << *entry.refused;
        EXPECT_EQ(*problem, "ostrel：无法打开“" + std::string(*entry.refused) +
                                "”：请给出以 https:// 开头的完整网址，例如 ostrel "
                                "https://ostrel.example/community/discover");
    }
}

} // namespace
} // namespace ostrel
