// The adapter's cost on a page load, side by side: two windows on the local test site load the same
// contract page in turns, one with the adapter script and the status handler installed and one without,
// and the time from the request to the finished main-frame load is compared.
// Usage: bench_adapter_load [LOADS] [PATH]   (under a display; LOADS defaults to 30)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "TestSite.h"
#include "base/Settings.h"
#include "resources/BundledResources.h"
#include "session/Workspace.h"
#include "webkit/MainLoopScheduler.h"
#include "webkit/WebContext.h"
#include "webkit/WebKitView.h"

namespace {

using namespace ostrel;
using Clock = std::chrono::steady_clock;

struct Window {
    std::shared_ptr<Workspace> session;
    GtkWidget* window = nullptr;
    std::vector<double> milliseconds;
};

Window open(const std::shared_ptr<WebContext>& context, std::shared_ptr<const ResourceReader> resources) {
    auto view = std::make_unique<WebKitView>(context);
    GtkWidget* page = view->widget();
    Workspace::Services services;
    services.web = std::move(view);
    services.scheduler = std::make_shared<MainLoopScheduler>();
    services.density = [] { return std::string("normal"); };
    services.theme = [] { return std::string("system"); };
    services.resources = std::move(resources);
    services.signedOut = std::make_shared<SignedOutCenter>();
    Window window;
    window.session = Workspace::create(Site::online(), std::move(services));
    window.window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window.window), 1100, 760);
    gtk_window_set_child(GTK_WINDOW(window.window), page);
    gtk_window_present(GTK_WINDOW(window.window));
    return window;
}

// Loads `url` and answers the milliseconds until the load finished.
double load(Window& window, const Url& url) {
    bool started = false;
    bool finished = false;
    auto watch = window.session->pageState().loading.observe([&](bool loading) {
        started = started || loading;
        finished = started && !loading;
    });
    auto begin = Clock::now();
    window.session->open(url);
    while (!finished) {
        g_main_context_iteration(nullptr, TRUE);
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double mean(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

} // namespace

int main(int argc, char** argv) {
    int loads = argc > 1 ? std::atoi(argv[1]) : 30;
    std::string path = argc > 2 ? argv[2] : "/community/messages";
    auto folder =
        std::filesystem::temp_directory_path() / ("ostrel-adapter-bench-" + std::to_string(getpid()));
    auto site = testsite::TestSite::start(folder / "site");
    if (!site) {
        std::fprintf(stderr, "bench_adapter_load: %s\n", site.error().description().c_str());
        return 1;
    }
    setenv("OSTREL_SETTINGS", (*site)->settingsPath().c_str(), 1);
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
    gtk_init();

    auto context = std::make_shared<WebContext>(Settings::current());
    Window adapted = open(context, std::make_shared<BundledResources>());
    Window plain = open(context, nullptr);
    auto url = *Site::online().url(path);
    // One load each first, so that neither pays for starting the web process or filling the cache.
    load(adapted, url);
    load(plain, url);
    for (int i = 0; i < loads; ++i) {
        // Turns alternate which window goes first, so that neither profits from the other's warm-up.
        Window& first = i % 2 ? plain : adapted;
        Window& second = i % 2 ? adapted : plain;
        first.milliseconds.push_back(load(first, url));
        second.milliseconds.push_back(load(second, url));
    }

    std::printf("%d loads of %s, milliseconds to the finished load\n", loads, path.c_str());
    std::printf("%-16s %10s %10s %10s %10s\n", "", "median", "mean", "min", "max");
    for (auto* window : {&plain, &adapted}) {
        const auto& ms = window->milliseconds;
        std::printf("%-16s %10.2f %10.2f %10.2f %10.2f\n",
                    window == &plain ? "without adapter" : "with adapter", median(ms), mean(ms),
                    *std::ranges::min_element(ms), *std::ranges::max_element(ms));
    }
    double overhead = (median(adapted.milliseconds) / median(plain.milliseconds) - 1) * 100;
    // Each turn loads both windows back to back, so a turn's difference is little disturbed by other work
    // on the machine.
    std::vector<double> differences;
    for (std::size_t i = 0; i < adapted.milliseconds.size(); ++i) {
        differences.push_back(adapted.milliseconds[i] - plain.milliseconds[i]);
    }
    std::printf(
        "adapter adds %.1f %% to the median (goal: at most 5 %%); median difference per turn %.2f ms\n",
        overhead, median(differences));

    for (auto* window : {&adapted, &plain}) {
        window->session->close();
        gtk_window_destroy(GTK_WINDOW(window->window));
    }
    site->reset();
    std::filesystem::remove_all(folder);
    return 0;
}
