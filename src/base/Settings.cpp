/*
 * Builds the process-wide configuration by laying an optional JSON file over compiled-in values.
 * The data flows one way: the built-in set is copied, each key of the document is checked and
 * written into that copy, and the copy is handed out only if every key passed. Loading reports
 * errors as results and leaves the process running; only the accessor for the shared instance
 * turns an error into an exit. That instance is built on first use and stays constant afterwards,
 * so later changes to the environment or the file have no effect.
 */
#include "base/Settings.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/BuildSettings.h"
#include "base/Url.h"

namespace ostrel {
namespace {

using Json = nlohmann::json;

Failure invalid(const std::string& path, const std::string& key, const std::string& why) {
    return Failure::message("设置文件 " + path + " 的 “" + key + "” 无效：" + why);
}

bool validHost(const std::string& host) {
    if (host.empty()) {
        return false;
    }
    auto url = Url::parse("https://" + host + "/");
    // The last comparison requires the parsed URL to give back the same text, so a value that
    // parsing would alter or cut short is refused.
    return url && url->host() && !url->host()->empty() && !url->hasUserInfo() && url->path() == "/" &&
           url->withoutQueryAndFragment() == "https://" + host + "/";
}

// Accepts an https address with or without a final slash. The caller stores the text as written,
// so code that appends a path must expect both forms.
bool validOrigin(const std::string& origin) {
    auto url = Url::parse(origin);
    return url && url->scheme() == "https" && url->host() && !url->host()->empty() && !url->hasUserInfo() &&
           (url->path().empty() || url->path() == "/") && !url->query() && !url->fragment();
}

Result<std::string> hostValue(const std::string& path, const std::string& key, const Json& value) {
    if (!value.is_string() || !validHost(value.get<std::string>())) {
        return fail(invalid(path, key, "应为主机名，可带端口"));
    }
    return value.get<std::string>();
}

} // namespace

Settings Settings::builtIn() {
    return Settings{
        .appId = build::appId,
        .siteOrigin = build::siteOrigin,
        .staticHost = build::staticHost,
        .githubWebHost = build::githubWebHost,
        .githubApiHost = build::githubApiHost,
        .githubRawHost = build::githubRawHost,
        .githubArchiveHost = build::githubArchiveHost,
        .signInHost = build::signInHost,
        .paymentHosts = {build::paymentHosts[0], build::paymentHosts[1], build::paymentHosts[2]},
        .scriptWorld = build::scriptWorld,
        .trustedCertificates = {},
    };
}

Result<Settings> Settings::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return fail(Failure::message("无法读取设置文件 " + path + "。"));
    }
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions turned off by the last argument, malformed text yields a discarded value,
    // which the next check turns into a failure.
    Json document = Json::parse(text.str(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return fail(Failure::message("设置文件 " + path + " 不是有效的 JSON 对象。"));
    }

    Settings settings = builtIn();
    // The JSON library keeps object keys sorted, so with several bad entries the failure names the
    // first in key order, not in file order.
    for (const auto& [key, value] : document.items()) {
        // Keys that hold a single host share one check through this pointer; null sends the key on
        // to the branches below.
        std::string* host = key == "staticHost"          ? &settings.staticHost
                            : key == "githubWebHost"     ? &settings.githubWebHost
                            : key == "githubApiHost"     ? &settings.githubApiHost
                            : key == "githubRawHost"     ? &settings.githubRawHost
                            : key == "githubArchiveHost" ? &settings.githubArchiveHost
                            : key == "signInHost"        ? &settings.signInHost
                                                         : nullptr;
        if (host != nullptr) {
            auto parsed = hostValue(path, key, value);
            if (!parsed) {
                return fail(parsed.error());
            }
            *host = *parsed;
        } else if (key == "siteOrigin") {
            if (!value.is_string() || !validOrigin(value.get<std::string>())) {
                return fail(invalid(path, key, "应为 https 源地址"));
            }
            settings.siteOrigin = value.get<std::string>();
        } else if (key == "paymentHosts") {
            if (!value.is_array() || value.size() != 3) {
                return fail(invalid(path, key, "应为三个主机名的数组"));
            }
            for (size_t i = 0; i < 3; ++i) {
                auto parsed = hostValue(path, key, value[i]);
                if (!parsed) {
                    return fail(parsed.error());
                }
                settings.paymentHosts[i] = *parsed;
            }
        } else if (key == "scriptWorld") {
            if (!value.is_string() || value.get<std::string>().empty()) {
                return fail(invalid(path, key, "应为非空文本"));
            }
            settings.scriptWorld = value.get<std::string>();
        } else if (key == "trustedCertificates") {
            // An empty path is refused here; leaving the key out keeps the built-in empty value.
            if (!value.is_string() || value.get<std::string>().empty()) {
                return fail(invalid(path, key, "应为证书文件路径"));
            }
            settings.trustedCertificates = value.get<std::string>();
        } else {
            // An unknown key fails the whole load, so a misspelt name can't silently leave a
            // built-in value in force.
            return fail(invalid(path, key, "未知的设置项"));
        }
    }
    return settings;
}

const Settings& Settings::current() {
    // A function-local static is initialised once even when several threads make the first call
    // together; the others wait for it.
    static const Settings settings = [] {
        const char* path = std::getenv("OSTREL_SETTINGS");
        // A variable that is set but empty counts as unset.
        if (path == nullptr || *path == '\0') {
            Settings built = builtIn();
            if (!validOrigin(built.siteOrigin)) {
                std::fprintf(stderr, "ostrel: 站点源地址设置无效：%s\n", built.siteOrigin.c_str());
                std::exit(78);
            }
            return built;
        }
        auto loaded = load(path);
        if (!loaded) {
            std::fprintf(stderr, "ostrel: %s\n", loaded.error().description().c_str());
            std::exit(78);
        }
        return *loaded;
    }();
    return settings;
}

} // namespace ostrel
