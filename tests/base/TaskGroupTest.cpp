/*
 * Checks a group that runs child tasks on a limited number of threads and hands back their results
 * through next() as they finish. Work enters through add, which passes each child a stop token; a
 * stop can come from the parent token, from a failure under cancelRest, or from destroying the
 * group. The tests use semaphores, latches and a condition variable to force the interleaving they
 * need, so that their outcome does not rest on thread timing. The last test covers the waiting and
 * checking helpers that children use to notice a stop.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <latch>
#include <mutex>
#include <semaphore>

#include "base/Cancellation.h"
#include "base/TaskGroup.h"

namespace ostrel {
namespace {

using namespace std::chrono_literals;

// A child that waits to be let go (or stopped) and then yields its number.
struct Gates {
    // The semaphores start at zero, so a child blocks until its gate is opened. They sit behind
    // pointers because a semaphore can be neither copied nor moved.
    explicit Gates(int n) : gates(n) {
        for (auto& g : gates) {
            g = std::make_unique<std::binary_semaphore>(0);
        }
    }
    // The returned work keeps a pointer to this object, so the gates must outlive the group that
    // runs it. acquire does not look at the stop token: a started child ends only once its gate is
    // opened.
    TaskGroup<int>::Work child(int i) {
        return [this, i](std::stop_token) -> Result<int> {
            gates[i]->acquire();
            return i;
        };
    }
    void open(int i) { gates[i]->release(); }
    std::vector<std::unique_ptr<std::binary_semaphore>> gates;
};

TEST(TaskGroup, GivesResultsInTheOrderChildrenFinish) {
    Gates gates(3);
    TaskGroup<int> group(3, {});
    for (int i = 0; i < 3; ++i) {
        group.add(gates.child(i));
    }
    // Opening one gate and taking its result before opening the next fixes the finishing order at
    // 2, 0, 1, which differs from the order of adding.
    for (int i : {2, 0, 1}) {
        gates.open(i);
        auto result = group.next();
        // next() has two layers: the outer one is empty once no child is left to report, and the
        // inner one holds either the value or the child's failure.
        ASSERT_TRUE(result && *result);
        EXPECT_EQ(**result, i);
    }
    EXPECT_FALSE(group.next());
}

TEST(TaskGroup, NeverRunsMoreThanItsWidth) {
    for (size_t width : {1u, 3u, 4u}) {
        std::atomic<int> running{0};
        std::atomic<int> most{0};
        std::mutex mutex;
        std::condition_variable full;
        TaskGroup<int> group(width, {});
        for (int i = 0; i < 12; ++i) {
            group.add([&, i](std::stop_token) -> Result<int> {
                int now = ++running;
                int seen = most.load();
                // Raises the recorded maximum to now. A failed exchange reloads seen, so the loop
                // ends either when this thread stores its value or when another has stored one at
                // least as high.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                // Hold each task until the group is full (or surely will not get fuller), so that the
                // widest moment is reached however slowly the threads are scheduled.
                {
                    // The count was raised before the lock is taken, so a waiter either sees the
                    // new count in its check or is already asleep when notified. The timeout
                    // releases tasks near the end, when too few remain to fill the group.
                    std::unique_lock lock(mutex);
                    full.notify_all();
                    full.wait_for(lock, 100ms, [&] { return running.load() >= static_cast<int>(width); });
                }
                --running;
                return i;
            });
        }
        int sum = 0;
        while (auto result = group.next()) {
            ASSERT_TRUE(*result);
            sum += **result;
        }
        // The twelve tasks return 0 to 11, which add up to 66, so no result was lost or repeated.
        EXPECT_EQ(sum, 66) << width;
        // Equality checks both sides: the width was not exceeded, and it was actually reached.
        EXPECT_EQ(most.load(), static_cast<int>(width));
    }
}

TEST(TaskGroup, CancelsTheRestAfterTheFirstFailure) {
    std::atomic<int> started{0};
    std::latch bothRunning(2);
    TaskGroup<int> group(2, {}, TaskGroup<int>::OnFailure::cancelRest);
    group.add([&](std::stop_token stop) -> Result<int> {
        ++started;
        bothRunning.count_down();
        Cancellation::wait(60s, stop);
        return fail(Failure::cancelled());
    });
    group.add([&](std::stop_token) -> Result<int> {
        ++started;
        // Fails only after the other child has started; otherwise the failure could cancel that
        // child while it was still queued, and started would be 1.
        bothRunning.arrive_and_wait();
        return fail(Failure::message("坏了。"));
    });
    for (int i = 0; i < 3; ++i) {
        // Both slots are taken by the children above, so these three wait in the queue until the
        // failure cancels them.
        group.add([&](std::stop_token) -> Result<int> {
            ++started;
            return 1;
        });
    }
    auto first = group.next();
    ASSERT_TRUE(first && !*first);
    EXPECT_EQ(first->error(), Failure::message("坏了。"));
    EXPECT_TRUE(group.cancelled());
    int cancelled = 0;
    while (auto result = group.next()) {
        ASSERT_FALSE(*result);
        cancelled += result->error().isCancelled();
    }
    // Four cancelled results: the first child, woken from its wait by the stop, and the three
    // queued ones, which still report although they never started.
    EXPECT_EQ(cancelled, 4);
    EXPECT_EQ(started.load(), 2);
}

TEST(TaskGroup, StopsChildrenWhenTheParentIsCancelled) {
    std::stop_source parent;
    TaskGroup<int> group(3, parent.get_token());
    std::latch running(3);
    for (int i = 0; i < 3; ++i) {
        group.add([&](std::stop_token stop) -> Result<int> {
            running.count_down();
            if (!Cancellation::wait(60s, stop)) {
                return fail(Failure::cancelled());
            }
            return 0;
        });
    }
    // Makes sure the stop meets three running children, not work that is still queued.
    running.wait();
    parent.request_stop();
    EXPECT_TRUE(group.cancelled());
    for (int i = 0; i < 3; ++i) {
        auto result = group.next();
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, fail(Failure::cancelled()));
    }
    // Work added after cancellation still produces a result, but it is the cancelled failure and
    // not 5.
    group.add([](std::stop_token) -> Result<int> { return 5; });
    EXPECT_EQ(*group.next(), fail(Failure::cancelled()));
}

TEST(TaskGroup, StartsCancelledUnderACancelledParent) {
    std::stop_source parent;
    parent.request_stop();
    TaskGroup<int> group(2, parent.get_token());
    bool ran = false;
    group.add([&](std::stop_token) -> Result<int> {
        ran = true;
        return 1;
    });
    EXPECT_EQ(*group.next(), fail(Failure::cancelled()));
    EXPECT_FALSE(ran);
}

TEST(TaskGroup, WaitsForItsChildrenWhenDestroyed) {
    std::atomic<bool> sawStop{false};
    std::atomic<bool> ended{false};
    {
        TaskGroup<int> group(1, {});
        std::latch running(1);
        group.add([&](std::stop_token stop) -> Result<int> {
            running.count_down();
            sawStop = !Cancellation::wait(60s, stop);
            ended = true;
            return 0;
        });
        // Without this wait the group could be destroyed before the child began, and neither flag
        // would be set.
        running.wait();
    }
    // The flags live outside the block, so they can be read after the destructor, which must have
    // both requested the stop and waited for the child to return.
    EXPECT_TRUE(sawStop);
    EXPECT_TRUE(ended);
}

TEST(Cancellation, ChecksAndWaitsOnAStopToken) {
    std::stop_source stop;
    EXPECT_TRUE(Cancellation::check(stop.get_token()));
    // wait returns true when the full time passed and false when a stop cut it short.
    EXPECT_TRUE(Cancellation::wait(1ms, stop.get_token()));
    auto waiting = std::async(std::launch::async, [&] { return Cancellation::wait(60s, stop.get_token()); });
    std::this_thread::sleep_for(10ms);
    stop.request_stop();
    EXPECT_FALSE(waiting.get());
    EXPECT_EQ(Cancellation::check(stop.get_token()), fail(Failure::cancelled()));
}

} // namespace
} // namespace ostrel
