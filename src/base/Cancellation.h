// Cancellation of long operations: each one takes a std::stop_token and, once it is triggered, ends with
// Failure::cancelled(), which callers drop silently.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "base/Failure.h"

namespace ostrel {

struct Cancellation {
    // Fails with Failure::cancelled() once `stop` has been triggered.
    [[nodiscard]] static Result<void> check(const std::stop_token& stop) {
        if (stop.stop_requested()) {
            return fail(Failure::cancelled());
        }
        return {};
    }

    // Waits for `duration`; false when `stop` ended the wait early.
    static bool wait(std::chrono::milliseconds duration, const std::stop_token& stop) {
        std::mutex mutex;
        std::condition_variable_any woken;
        std::unique_lock lock(mutex);
        woken.wait_for(lock, stop, duration, [] { return false; });
        return !stop.stop_requested();
    }
};

} // namespace ostrel
