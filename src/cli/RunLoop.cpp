/*
 * Hands work from any thread to the one in runUntil through a mutex-guarded queue, sleeping on a
 * condition variable while it is empty.
 */
#include "cli/RunLoop.h"

#include <utility>

namespace ostrel {

void RunLoop::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    ready_.notify_one();
}

void RunLoop::runUntil(const std::function<bool()>& done) {
    while (!done()) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !queue_.empty(); });
        auto work = std::move(queue_.front());
        queue_.pop_front();
        // Unlocked before the call, so that the work can itself post without deadlocking.
        lock.unlock();
        work();
    }
}

} // namespace ostrel
