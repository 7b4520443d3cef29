// A model's thread for tests: continuations that workers post queue up and run while the test waits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace ostrel::test {

class ModelThread {
public:
    // The dispatch function to give a model.
    std::function<void(std::function<void()>)> dispatch() {
        return [this](std::function<void()> work) {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(work));
            ready_.notify_all();
        };
    }

    // Runs queued work until `done` holds (also when it turns true on another thread); false after
    // `limit` without it.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::milliseconds(10'000)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::unique_lock lock(mutex_);
            if (!ready_.wait_for(lock, std::chrono::milliseconds(2), [this] { return !queue_.empty(); }))
                continue;
            auto work = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            work();
        }
        return true;
    }

    // Runs whatever arrives within `period`.
    void drain(std::chrono::milliseconds period = std::chrono::milliseconds(50)) {
        const auto until = std::chrono::steady_clock::now() + period;
        runUntil([until] { return std::chrono::steady_clock::now() >= until; }, period * 2);
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
};

} // namespace ostrel::test
