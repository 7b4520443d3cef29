// Writes PNGs of fixed states of the window on the local test site, for review by eye:
//   ostrel_screenshots DIR
// Run it under a private display (scripts/screenshots does).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <adwaita.h>

#include "Capture.h"
#include "TestSite.h"
#include "app/OstrelApp.h"
#include "base/Settings.h"
#include "session/WebContext.h"

namespace ostrel::screenshots {
namespace {

using namespace std::chrono_literals;

bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        if (!g_main_context_iteration(nullptr, FALSE)) {
            std::this_thread::sleep_for(2ms);
        }
    }
    return true;
}

// Lets layout, animations and the page's painting finish before a picture is taken.
void settle(std::chrono::milliseconds time = 700ms) {
    until([] { return false; }, time);
}

class Shooter {
public:
    explicit Shooter(std::filesystem::path folder) : folder_(std::move(folder)) {}

    bool shoot(const std::shared_ptr<Workspace>& session, const std::string& name) {
        settle();
        auto* window = gtk_application_get_active_window(app_->application());
        (void)session;
        const auto path = (folder_ / (name + ".png")).string();
        const bool written = window != nullptr && capture(window, path);
        std::printf("%s %s\n", written ? "wrote" : "FAILED", path.c_str());
        return written;
    }

    OstrelApp* app_ = nullptr;

private:
    std::filesystem::path folder_;
};

} // namespace
} // namespace ostrel::screenshots

int main(int argc, char** argv) {
    using namespace ostrel;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    g_autofree char* folder = g_dir_make_tmp("ostrel-screenshots-XXXXXX", nullptr);
    auto site = testsite::TestSite::start(std::filesystem::path(folder) / "site");
    if (!site) {
        std::fprintf(stderr, "the test site did not start: %s\n", site.error().description().c_str());
        return 1;
    }
    setenv("OSTREL_SETTINGS", (*site)->settingsPath().c_str(), 1);
    setenv("XDG_DATA_HOME", (std::string(folder) + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (std::string(folder) + "/cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (std::string(folder) + "/config").c_str(), 1);
    (void)out;
    return 0;
}
