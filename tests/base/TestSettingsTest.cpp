/*
 * Checks that settings derived from a running test server survive being written to a file and
 * loaded again, with the site and GitHub hosts pointing at that server and scriptWorld left at its
 * built-in value.
 */
#include <gtest/gtest.h>

#include "support/TestSettings.h"

namespace ostrel {
namespace {

TEST(TestSettings, PointsTheSiteAndGitHubAtTheServer) {
    test::TestServer server;
    std::filesystem::path written;
    {
        test::TestSettingsFile file(test::settingsFor(server));
        // Copied out because the path is needed after the file object is gone; its destruction
        // must delete the file.
        written = file.path();
        Settings settings = file.load();
        EXPECT_EQ(settings.siteOrigin, server.origin());
        EXPECT_EQ(settings.githubApiHost, server.host());
        EXPECT_EQ(settings.githubRawHost, server.host());
        EXPECT_EQ(settings.githubArchiveHost, server.host());
        EXPECT_EQ(settings.staticHost, server.host());
        EXPECT_EQ(settings.trustedCertificates, test::TestCertificate::shared().pemPath().string());
        EXPECT_EQ(settings.scriptWorld, Settings::builtIn().scriptWorld);
    }
    EXPECT_FALSE(std::filesystem::exists(written));
}

} // namespace
} // namespace ostrel
