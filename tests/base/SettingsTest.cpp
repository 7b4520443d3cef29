/*
 * Writes small JSON files to a temporary path and loads them as settings. A good file overrides
 * the built-in values key by key, while a bad one yields an error whose description is checked for
 * the path and the offending key. The fixture supplies the path and removes the file after each
 * test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/Settings.h"

namespace ostrel {
namespace {

class SettingsFile : public ::testing::Test {
protected:
    // The process id keeps test processes that run at the same time from overwriting each other's
    // file.
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("ostrel-settings-" + std::to_string(::getpid()) + ".json");
    // The temporary stream truncates the old text and closes at the end of the statement, so the
    // content is on disk before load reads it.
    void write(const std::string& text) { std::ofstream(path) << text; }
    void TearDown() override { std::filesystem::remove(path); }
};

TEST_F(SettingsFile, ReplacesOnlyTheKeysItNames) {
    write(R"({"siteOrigin": "https://127.0.0.1:8443", "githubApiHost": "127.0.0.1:9443",
              "paymentHosts": ["a.test", "b.test", "c.test"], "trustedCertificates": "/tmp/ca.pem"})");
    auto settings = Settings::load(path);
    ASSERT_TRUE(settings) << settings.error().description();
    EXPECT_EQ(settings->siteOrigin, "https://127.0.0.1:8443");
    EXPECT_EQ(settings->githubApiHost, "127.0.0.1:9443");
    EXPECT_EQ(settings->paymentHosts[2], "c.test");
    EXPECT_EQ(settings->trustedCertificates, "/tmp/ca.pem");
    EXPECT_EQ(settings->githubRawHost, Settings::builtIn().githubRawHost);
    EXPECT_EQ(settings->scriptWorld, Settings::builtIn().scriptWorld);
}

TEST_F(SettingsFile, NamesTheFileAndKeyOfABadValue) {
    struct Case {
        const char* json;
        const char* key;
    };
    // One broken value per case: a plain http origin, an origin with a path, a host with a scheme,
    // a number for a string, two payment hosts instead of three, a host with a user part, and an
    // unknown key.
    const Case cases[] = {
        {R"({"siteOrigin": "http://site.example"})", "siteOrigin"},
        {R"({"siteOrigin": "https://site.example/path"})", "siteOrigin"},
        {R"({"staticHost": "https://static.example"})", "staticHost"},
        {R"({"githubWebHost": 7})", "githubWebHost"},
        {R"({"paymentHosts": ["a.test", "b.test"]})", "paymentHosts"},
        {R"({"signInHost": "user@host"})", "signInHost"},
        {R"({"colour": "blue"})", "colour"},
    };
    for (const auto& c : cases) {
        write(c.json);
        auto settings = Settings::load(path);
        ASSERT_FALSE(settings) << c.json;
        EXPECT_NE(settings.error().description().find(path.string()), std::string::npos);
        // The key is searched for together with its curly quotes, so a bare mention of the word
        // elsewhere in the message would not match.
        EXPECT_NE(settings.error().description().find(std::string("“") + c.key + "”"), std::string::npos)
            << settings.error().description();
    }
}

TEST_F(SettingsFile, RefusesUnreadableAndMalformedFiles) {
    EXPECT_EQ(Settings::load("/nonexistent/ostrel.json").error().description(),
              "无法读取设置文件 /nonexistent/ostrel.json。");
    write("{not json");
    EXPECT_EQ(Settings::load(path).error().description(),
              "设置文件 " + path.string() + " 不是有效的 JSON 对象。");
}

} // namespace
} // namespace ostrel
