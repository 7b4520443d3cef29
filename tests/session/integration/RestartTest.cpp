// What the site's data keeps across a quit and a new start: each run of the application is a process of
// its own (this test program again, on one temporary profile), as a person quits and starts it again.
#include <cstdlib>

#include <glib.h>

#include "Browser.h"
#include "support/TemporaryFolder.h"

namespace ostrel::testing {
namespace {

// One run of the application; it runs only when a restart test started it on its profile.
class RestartRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv(Browser::profileVariable) == nullptr) {
            GTEST_SKIP() << "a step of Restart's tests";
        }
    }
    void TearDown() override {
        if (std::getenv(Browser::profileVariable) != nullptr) {
            Browser::shared().closeAll();
        }
    }
};

TEST_F(RestartRun, SignsInToBeRememberedAndQuits) {
    Browser& browser = Browser::shared();
    auto session = browser.openOnPath("/account/sign-in?as=alice&remember=1&return=/community/messages");
    ASSERT_EQ(Browser::evaluate(*session, "return document.getElementById('account')?.textContent ?? '';"),
              "alice");
    browser.app().quit();
    ASSERT_TRUE(Browser::until([&] { return browser.app().sessions().empty(); }));
}

TEST_F(RestartRun, OpensSignedIn) {
    auto session = Browser::shared().openOnPath("/community/messages");
    // The page is made by the server from the cookie the request carried.
    EXPECT_EQ(Browser::evaluate(*session, "return document.getElementById('account')?.textContent ?? '';"),
              "alice");
}

// Runs one RestartRun test in a new process on `profile`; answers whether it ran and passed.
bool run(const std::filesystem::path& profile, const std::string& name, std::string& output) {
    g_autofree char* program = g_file_read_link("/proc/self/exe", nullptr);
    std::string filter = "--gtest_filter=RestartRun." + name;
    const char* argv[] = {program, filter.c_str(), nullptr};
    g_auto(GStrv) environment = g_get_environ();
    environment = g_environ_setenv(environment, Browser::profileVariable, profile.c_str(), TRUE);
    g_autofree char* out = nullptr;
    int status = 0;
    g_autoptr(GError) error = nullptr;
    if (!g_spawn_sync(nullptr, const_cast<char**>(argv), environment, G_SPAWN_STDERR_TO_DEV_NULL, nullptr,
                      nullptr, &out, nullptr, &status, &error)) {
        output = error->message;
        return false;
    }
    output = out != nullptr ? out : "";
    return g_spawn_check_wait_status(status, nullptr) &&
           output.find("[  PASSED  ] 1 test") != std::string::npos &&
           output.find("SKIPPED") == std::string::npos;
}

TEST(Restart, RememberedSignInIsKeptAcrossQuitAndRestart) {
    test::TemporaryFolder profile;
    std::string output;
    ASSERT_TRUE(run(profile.path(), "SignsInToBeRememberedAndQuits", output)) << output;
    // The cookie store lies in the data folder, under the application's id.
    bool stored = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(profile.path() / "data")) {
        stored = stored || entry.path().filename() == "cookies.sqlite";
    }
    EXPECT_TRUE(stored);
    EXPECT_TRUE(run(profile.path(), "OpensSignedIn", output)) << output;
}

} // namespace
} // namespace ostrel::testing
