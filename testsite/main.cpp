// ostrel-testsite FOLDER: serves the local demo site until interrupted. Prints the site origin and the
// settings file (for OSTREL_SETTINGS) on two lines once it listens, then "loaded <ns since the epoch>"
// each time a site page reports its load event.
#include <chrono>
#include <csignal>
#include <cstdio>

#include "TestSite.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ostrel-testsite FOLDER\n");
        return 2;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    auto site = ostrel::testsite::TestSite::start(argv[1]);
    if (!site) {
        std::fprintf(stderr, "ostrel-testsite: %s\n", site.error().description().c_str());
        return 1;
    }
    (*site)->onPageLoaded([] {
        auto now = std::chrono::system_clock::now().time_since_epoch();
        std::printf("loaded %lld\n", static_cast<long long>(std::chrono::nanoseconds(now).count()));
        std::fflush(stdout);
    });
    std::printf("%s\n%s\n", (*site)->origin().c_str(), (*site)->settingsPath().c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    return 0;
}
