// The command line's model thread: the main thread runs what other threads post, until a condition holds.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "base/MainThread.h"

namespace ostrel {

class RunLoop : public MainThread {
public:
    // Queues `work` to run on the thread that calls runUntil; callable from any thread.
    void post(std::function<void()> work) override;
    // Runs queued work in order until `done` holds; checked before each item.
    void runUntil(const std::function<bool()>& done);

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
};

} // namespace ostrel
