// Settings files for tests: a temporary OSTREL_SETTINGS-style JSON document, and the process-wide server
// that the process's settings point at.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "base/Settings.h"
#include "support/TestServer.h"

namespace ostrel::test {

// A JSON settings document in a temporary file, removed with the object.
class TestSettingsFile {
public:
    explicit TestSettingsFile(const nlohmann::json& values);
    ~TestSettingsFile();
    TestSettingsFile(const TestSettingsFile&) = delete;
    TestSettingsFile& operator=(const TestSettingsFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The settings as the program reads them from this file.
    Settings load() const;

private:
    std::filesystem::path path_;
};

// Keys pointing the site and every GitHub host at `server`, trusting its certificate.
nlohmann::json settingsFor(const TestServer& server,
                           const TestCertificate& certificate = TestCertificate::shared());

// The production site's settings with fixed hosts (ostrel.example, its static host, the GitHub, sign-in
// and payment hosts), for tests that decide on production-only rules.
Settings productionSettings();

// The server that the process's settings (Settings::current()) point at: started, written into a settings
// file and exported as OSTREL_SETTINGS on first use. The first call must come before anything reads
// Settings::current(); tests share the server and call reset() between them.
TestServer& processServer();

} // namespace ostrel::test
