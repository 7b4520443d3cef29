// Waiting on the GLib main loop, for tests that run the toolkit or the web engine.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include <glib.h>

namespace ostrel::test {

// Runs the main loop until `done` holds or `limit` passes; answers whether it held. An idle loop is
// polled every two milliseconds rather than spun.
inline bool iterateUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        if (!g_main_context_iteration(nullptr, FALSE)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return true;
}

} // namespace ostrel::test
