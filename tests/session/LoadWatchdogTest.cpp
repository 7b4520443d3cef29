// The load timeout by idleness, on the hand-driven clock.
#include <optional>

#include <gtest/gtest.h>

#include "Doubles.h"
#include "session/LoadWatchdog.h"

namespace ostrel::testing {
namespace {

using namespace std::chrono_literals;

// Joins a watchdog to a manual clock and collects the stalls it reports, so that a minute of
// silence costs no real time. The clock is declared before the watchdog because members are
// initialised in that order and the watchdog takes the clock.
struct Watch {
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    std::vector<LoadWatchdog::Stall> stalls;
    LoadWatchdog watchdog{clock, [this](LoadWatchdog::Stall stall) { stalls.push_back(stall); }};
};

TEST(LoadWatchdog, EachArrivalRestartsTheMinute) {
    Watch watch;
    watch.watchdog.started();
    watch.clock->advance(59s);
    // Arrives one second before the limit. By the next check 118s have passed since the start but
    // only 59s since this arrival, so nothing is reported yet.
    watch.watchdog.activity();
    watch.clock->advance(59s);
    EXPECT_TRUE(watch.stalls.empty());
    watch.clock->advance(1s);
    EXPECT_EQ(watch.stalls, std::vector{LoadWatchdog::Stall::document});
    EXPECT_FALSE(watch.watchdog.watching());
    watch.clock->advance(120s);
    EXPECT_EQ(watch.stalls.size(), 1u) << "one stall is reported once";
}

TEST(LoadWatchdog, SilenceAfterTheDocumentIsASubresourceStall) {
    Watch watch;
    watch.watchdog.started();
    watch.clock->advance(30s);
    // The document also restarts the wait: the stall comes at 90s, 60s after this call, and is
    // reported as a different kind.
    watch.watchdog.documentLoaded();
    watch.clock->advance(59s);
    EXPECT_TRUE(watch.stalls.empty());
    watch.clock->advance(1s);
    EXPECT_EQ(watch.stalls, std::vector{LoadWatchdog::Stall::subresources});
}

TEST(LoadWatchdog, EndedLoadWaitsForNothing) {
    Watch watch;
    watch.watchdog.started();
    watch.watchdog.stop();
    // Late events after stop must not start the wait again.
    watch.watchdog.activity();
    watch.watchdog.documentLoaded();
    watch.clock->advance(120s);
    EXPECT_TRUE(watch.stalls.empty());
    EXPECT_FALSE(watch.watchdog.watching());
}

} // namespace
} // namespace ostrel::testing
