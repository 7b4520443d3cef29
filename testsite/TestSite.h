// The project's own local site: a loopback HTTPS server whose pages speak the community site's page API
// and carry every kind of link the window's policy decides, a plain-HTTP twin for mixed-content frames,
// and a settings file that points the application at them.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/Failure.h"

namespace httplib {
class Server;
class SSLServer;
} // namespace httplib

namespace ostrel::testsite {

class TestSite {
public:
    // What a site with more content than the test pages (the demo) adds.
    struct Options {
        // Registers routes that answer before the test pages' own.
        std::function<void(httplib::SSLServer&)> routes;
        // Keys of settings.json besides the site's own, for example hosts of other local servers.
        std::map<std::string, std::string> settings;
        // Certificates (PEM) that settings.json trusts besides the site's own.
        std::string trustedPem;
    };

    // Starts both servers on free loopback ports and writes the certificate and settings.json into
    // `folder`.
    [[nodiscard]] static Result<std::unique_ptr<TestSite>> start(const std::filesystem::path& folder,
                                                                 Options options = {});
    ~TestSite();
    TestSite(const TestSite&) = delete;
    TestSite& operator=(const TestSite&) = delete;

    // "https://127.0.0.1:port": the site.
    std::string origin() const;
    // "https://localhost:port": the same server under another name, a foreign page.
    std::string foreignOrigin() const;
    // "http://127.0.0.1:port": plain HTTP.
    std::string plainOrigin() const;
    std::filesystem::path certificatePath() const { return folder_ / "certificate.pem"; }
    // An OSTREL_SETTINGS file: the site origin, the trusted certificate, and localhost as a configured
    // host so that its certificate is trusted too.
    std::filesystem::path settingsPath() const { return folder_ / "settings.json"; }

    // Called on a server thread whenever a site page reports its load event (the benchmark's clock).
    void onPageLoaded(std::function<void()> report);

    // How many requests reached `path` (without query) on the HTTPS server; "http:" + path counts the
    // plain server's.
    int requests(const std::string& path) const;

    // The state of the AI chat page when its address names none (see ContractPages.h).
    void setChatState(std::string state);

private:
    TestSite() = default;
    void serve();

    std::filesystem::path folder_;
    Options options_;
    std::unique_ptr<httplib::SSLServer> secure_;
    std::unique_ptr<httplib::Server> plain_;
    int securePort_ = 0;
    int plainPort_ = 0;
    std::thread secureThread_;
    std::thread plainThread_;
    mutable std::mutex mutex_;
    std::condition_variable stopping_;
    bool stopped_ = false;
    std::vector<std::string> log_;
    std::function<void()> onPageLoaded_;
    std::shared_ptr<struct ContractState> contract_;
};

} // namespace ostrel::testsite
