// Saves a 200 MB attachment of the local test site through the application's own download road (the
// page's response policy, WebKitGTK's download, the body asked again by the application's client, the
// download list and the move into the chosen name)
// and with `curl -o` of the same address, side by side in one run.
//
//   source scripts/with-display.sh && bench_DownloadThroughput      (from a Release build)
//
// The roads run in turn within each iteration. Counters: curl_MBps, engine_MBps and application_MBps;
// ratio = the application's throughput over curl's (goal >= 0.8) and of_engine = its throughput over
// WebKitGTK's own download of the same file with no application around it.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>
#include <glib.h>

#include "TestSite.h"
#include "app/OstrelApp.h"
#include "base/Settings.h"
#include "downloads/Transfers.h"
#include "site/Site.h"
#include "support/Subprocess.h"
#include "webkit/GObjectPtr.h"
#include "webkit/MainLoopScheduler.h"
#include "webkit/WebContext.h"

namespace {

namespace fs = std::filesystem;
using namespace ostrel;

constexpr std::size_t fileSize = 200u * 1024 * 1024;

// One application on the test site for the whole run, with a save question that answers at once.
class Bench {
public:
    static Bench& shared() {
        static Bench bench;
        return bench;
    }

    std::string fileUrl() const {
        return site_->origin() + "/downloads/file?bytes=" + std::to_string(fileSize);
    }
    const fs::path& folder() const { return folder_; }
    const fs::path certificate() const { return site_->certificatePath(); }

    // Seconds from asking the window to load the attachment to the saved file.
    double saveThroughApplication() {
        fs::remove(folder_ / "data.bin");
        auto start = std::chrono::steady_clock::now();
        session_->open(*Url::parse(fileUrl()));
        const auto& items = Transfers::shared().items();
        while (items->empty() || items->front()->running()) {
            g_main_context_iteration(nullptr, TRUE);
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (items->front()->state() != Transfers::Item::State::saved ||
            fs::file_size(folder_ / "data.bin") != fileSize) {
            throw std::runtime_error("the application did not save the file");
        }
        Transfers::shared().clear();
        return seconds;
    }

private:
    Bench() {
        g_autofree char* folder = g_dir_make_tmp("ostrel-download-bench-XXXXXX", nullptr);
        root_ = folder;
        folder_ = root_ / "saved";
        fs::create_directories(folder_);
        auto started = testsite::TestSite::start(root_ / "site");
        if (!started) {
            throw std::runtime_error(started.error().description());
        }
        site_ = std::move(*started);
        setenv("OSTREL_SETTINGS", site_->settingsPath().c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);

        OstrelApp::Options options;
        options.applicationId = "com.vemo.Ostrel.Bench";
        options.unique = false;
        options.scheduler = std::make_shared<MainLoopScheduler>();
        options.startPage = [] { return std::string("/community/downloads"); };
        options.sidebar = [] { return true; };
        options.storeSidebar = [](bool) {};
        options.density = [] { return std::string("normal"); };
        options.chooseDestination = [this](Workspace&, const std::string& name, Transfers::Answer answer) {
            answer(folder_ / name);
        };
        app_ = std::make_unique<OstrelApp>(Site::online(), std::make_shared<WebContext>(Settings::current()),
                                           std::move(options));
        if (!app_->start()) {
            throw std::runtime_error("the application did not register");
        }
        session_ = app_->openWindow(Site::online().url("/community/downloads"));
        while (!session_->ready() || session_->loading()) {
            g_main_context_iteration(nullptr, TRUE);
        }
    }
    ~Bench() {
        app_.reset();
        site_.reset();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path root_;
    fs::path folder_;
    std::unique_ptr<testsite::TestSite> site_;
    std::unique_ptr<OstrelApp> app_;
    std::shared_ptr<Workspace> session_;
};

// WebKitGTK's download on its own, without the application: a private ephemeral network session that
// saves straight to a fixed file. The floor of what the application's road can reach.
double engineSeconds(WebKitNetworkSession* network, const fs::path& target, const std::string& url) {
    fs::remove(target);
    bool done = false;
    auto start = std::chrono::steady_clock::now();
    WebKitDownload* download = webkit_network_session_download_uri(network, url.c_str());
    g_signal_connect(download, "decide-destination", G_CALLBACK(+[](WebKitDownload* d, char*, gpointer path) {
                         webkit_download_set_destination(d, static_cast<const char*>(path));
                         return TRUE;
                     }),
                     const_cast<char*>(target.c_str()));
    g_signal_connect(download, "finished",
                     G_CALLBACK(+[](WebKitDownload*, gpointer flag) { *static_cast<bool*>(flag) = true; }),
                     &done);
    while (!done) {
        g_main_context_iteration(nullptr, TRUE);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_object_unref(download);
    if (!fs::exists(target) || fs::file_size(target) != fileSize) {
        throw std::runtime_error("the engine did not save the file");
    }
    return seconds;
}

double curlSeconds(const Bench& bench, const fs::path& target) {
    fs::remove(target);
    std::string output;
    auto start = std::chrono::steady_clock::now();
    int status = test::run(
        {"curl", "-s", "--cacert", bench.certificate().string(), "-o", target.string(), bench.fileUrl()},
        output);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0 || fs::file_size(target) != fileSize) {
        throw std::runtime_error("curl did not save the file");
    }
    return seconds;
}

// The three roads in turn within every iteration (curl, the engine alone, the application), so that a
// change of the machine's load reaches all of them alike. The iteration time is the application's.
void BM_DownloadRoads(benchmark::State& state) {
    auto& bench = Bench::shared();
    GObjectPtr<WebKitNetworkSession> network =
        GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    g_autoptr(GTlsCertificate) certificate =
        g_tls_certificate_new_from_file(bench.certificate().c_str(), nullptr);
    webkit_network_session_allow_tls_certificate_for_host(network.get(), certificate, "127.0.0.1");
    double curl = 0;
    double engine = 0;
    double application = 0;
    try {
        for (auto _ : state) {
            curl += curlSeconds(bench, bench.folder() / "curl.bin");
            engine += engineSeconds(network.get(), bench.folder() / "engine.bin", bench.fileUrl());
            const double seconds = bench.saveThroughApplication();
            state.SetIterationTime(seconds);
            application += seconds;
        }
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
        return;
    }
    const double megabytes = static_cast<double>(fileSize) / 1e6 * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fileSize));
    state.counters["curl_MBps"] = megabytes / curl;
    state.counters["engine_MBps"] = megabytes / engine;
    state.counters["application_MBps"] = megabytes / application;
    state.counters["ratio"] = curl / application;
    state.counters["of_engine"] = engine / application;
}
BENCHMARK(BM_DownloadRoads)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    if (g_getenv("DISPLAY") == nullptr && g_getenv("WAYLAND_DISPLAY") == nullptr) {
        fprintf(stderr, "bench_DownloadThroughput needs a display: source scripts/with-display.sh first\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
