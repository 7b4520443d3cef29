/*
 * Writes JSON settings to temporary files and builds the settings that tests run with.
 * settingsFor() turns a server's address into such a document, TestSettingsFile stores it, and
 * processServer() joins the two and exports the path for the whole process. A settings file that
 * does not load ends the program, after its error is printed.
 */
#include "support/TestSettings.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include <unistd.h>

namespace ostrel::test {

TestSettingsFile::TestSettingsFile(const nlohmann::json& values) {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() / ("ostrel-test-settings-" + std::to_string(::getpid()) +
                                                      "-" + std::to_string(counter++) + ".json");
    // The stream is a temporary, so the file is flushed and closed by the end of this statement.
    std::ofstream(path_) << values.dump(2);
}

TestSettingsFile::~TestSettingsFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

Settings TestSettingsFile::load() const {
    auto settings = Settings::load(path_.string());
    if (!settings) {
        std::fprintf(stderr, "%s\n", settings.error().description().c_str());
        std::abort();
    }
    return *settings;
}

nlohmann::json settingsFor(const TestServer& server, const TestCertificate& certificate) {
    return {
        {"siteOrigin", server.origin()},      {"staticHost", server.host()},
        {"githubApiHost", server.host()},     {"githubRawHost", server.host()},
        {"githubArchiveHost", server.host()}, {"trustedCertificates", certificate.pemPath().string()},
    };
}

Settings productionSettings() {
    Settings settings = Settings::builtIn();
    settings.siteOrigin = "https://ostrel.example";
    settings.staticHost = "static.ostrel.example";
    settings.githubWebHost = "github.com";
    settings.signInHost = "accounts.google.com";
    settings.paymentHosts = {"excashier.alipay.com", "mapi.alipay.com", "openapi.alipay.com"};
    return settings;
}

TestServer& processServer() {
    // The order of the members matters: the settings are made from the server's origin and host,
    // so the server has to be constructed first.
    struct Process {
        TestServer server;
        TestSettingsFile settings{settingsFor(server)};
    };
    static Process process;
    static const bool installed = [] {
        ::setenv("OSTREL_SETTINGS", process.settings.path().c_str(), 1);
        // This read comes after the variable is set. If the settings had been read earlier, they
        // would hold another origin, and the tests would talk to the wrong host; stopping here
        // makes that plain.
        if (Settings::current().siteOrigin != process.server.origin()) {
            std::fprintf(stderr,
                         "processServer(): Settings::current() was read before the test server started\n");
            std::abort();
        }
        return true;
    }();
    (void)installed;
    return process.server;
}

} // namespace ostrel::test
