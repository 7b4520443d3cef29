// A MainThread for tests: posted work waits in a queue until the test drains it on its own thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "base/MainThread.h"

namespace ostrel::test {

class TestMainThread : public MainThread {
public:
    void post(std::function<void()> work) override;

    // Runs everything queued, including work posted while draining; returns how many ran.
    size_t drain();
    // Drains as work arrives until `done()` holds or `timeout` passed; returns done().
    bool drainUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    size_t pending() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> queue_;
};

} // namespace ostrel::test
