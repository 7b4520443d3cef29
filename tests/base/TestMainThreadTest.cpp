#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/TestMainThread.h"

namespace ostrel {
namespace {

using namespace std::chrono_literals;

TEST(TestMainThread, RunsPostedWorkOnTheDrainingThreadInOrder) {
    test::TestMainThread main;
    MainThread& dispatcher = main;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            dispatcher.post([&, i] {
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
                if (i == 2) {
                    // Work posted while draining runs in the same drain.
                    dispatcher.post([&] { order.push_back(3); });
                }
            });
        }
    });
    // Joining first means that all three closures are queued before anything is checked, and that
    // none has run on the worker.
    worker.join();
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(main.pending(), 3u);
    // Three were pending, and the third posts one more while it runs, so the drain counts four.
    EXPECT_EQ(main.drain(), 4u);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    for (auto id : threads) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
}

TEST(TestMainThread, DrainsUntilTheAwaitedWorkArrived) {
    test::TestMainThread main;
    bool done = false;
    // Declared after the dispatcher and the flag, so the thread is joined before either of them is
    // destroyed.
    std::jthread worker([&] {
        std::this_thread::sleep_for(20ms);
        main.post([&] { done = true; });
    });
    EXPECT_TRUE(main.drainUntil([&] { return done; }, 10s));
    // The condition can't come true, so this returns false once the 10 ms are over.
    EXPECT_FALSE(main.drainUntil([] { return false; }, 10ms));
}

} // namespace
} // namespace ostrel
