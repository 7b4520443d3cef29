// The settings supplied to the build, optionally replaced at run time by the JSON file that the
// OSTREL_SETTINGS environment variable names (tests and the local demo site use this).
#pragma once

#include <array>
#include <optional>
#include <string>

#include "base/Failure.h"

namespace ostrel {

struct Settings {
    std::string appId;
    std::string siteOrigin;
    // Hosts are "name" or "name:port"; a comparison with a port compares both.
    std::string staticHost;
    std::string githubWebHost;
    std::string githubApiHost;
    std::string githubRawHost;
    std::string githubArchiveHost;
    std::string signInHost;
    std::array<std::string, 3> paymentHosts;
    std::string scriptWorld;
    // PEM bundle trusted in addition to the system's certificates; empty for none.
    std::string trustedCertificates;

    // The values compiled into the program.
    static Settings builtIn();
    // builtIn() with the keys of the JSON document at `path` replacing their values. A failure names the
    // file and the key.
    [[nodiscard]] static Result<Settings> load(const std::string& path);
    // The process's settings: builtIn(), or load($OSTREL_SETTINGS) when that variable is set. Read once;
    // a configuration error ends the process with its message, since nothing can run without a site.
    static const Settings& current();
};

} // namespace ostrel
