/*
 * Hands work from posting threads to the thread that drains, through a queue under one mutex. Work
 * runs in the order it was posted.
 */
#include "support/TestMainThread.h"

namespace ostrel::test {

void TestMainThread::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    posted_.notify_all();
}

size_t TestMainThread::drain() {
    size_t ran = 0;
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) {
                return ran;
            }
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs with the mutex released, so the work may itself call post() or pending() without a
        // deadlock.
        work();
        ++ran;
    }
}

bool TestMainThread::drainUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        drain();
        if (done()) {
            return true;
        }
        std::unique_lock lock(mutex_);
        if (!posted_.wait_until(lock, deadline, [this] { return !queue_.empty(); })) {
            lock.unlock();
            // Asked once more, since the condition may have come true during the wait without any
            // work being posted.
            return done();
        }
    }
}

size_t TestMainThread::pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

} // namespace ostrel::test
