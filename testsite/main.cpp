// ostrel-testsite [--demo] FOLDER: serves the local site until interrupted; with --demo, the community demo
// (demo pages, the catalogue API and a fake GitHub serving the demo's Skills). Prints the site origin and
// the settings file (for OSTREL_SETTINGS) on two lines once it listens, then "loaded <ns since the epoch>"
// each time a site page reports its load event.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string_view>

#include "Demo.h"
#include "TestSite.h"

int main(int argc, char** argv) {
    using namespace ostrel::testsite;
    const bool demo = argc == 3 && std::string_view(argv[1]) == "--demo";
    if (argc != 2 && !demo) {
        std::fprintf(stderr, "usage: ostrel-testsite [--demo] FOLDER\n");
        return 2;
    }
    const char* folder = argv[argc - 1];
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::unique_ptr<Demo> community;
    std::unique_ptr<TestSite> plain;
    if (demo) {
        auto started = Demo::start(folder);
        if (!started) {
            std::fprintf(stderr, "ostrel-testsite: %s\n", started.error().description().c_str());
            return 1;
        }
        community = std::move(*started);
    } else {
        auto started = TestSite::start(folder);
        if (!started) {
            std::fprintf(stderr, "ostrel-testsite: %s\n", started.error().description().c_str());
            return 1;
        }
        plain = std::move(*started);
    }
    TestSite& site = community ? community->site() : *plain;
    site.onPageLoaded([] {
        auto now = std::chrono::system_clock::now().time_since_epoch();
        std::printf("loaded %lld\n", static_cast<long long>(std::chrono::nanoseconds(now).count()));
        std::fflush(stdout);
    });
    std::printf("%s\n%s\n", site.origin().c_str(), site.settingsPath().c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    return 0;
}
