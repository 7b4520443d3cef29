// The thread that owns the model. Work running elsewhere hands its results back through post(); the
// application's implementation runs them from the GLib main loop.
#pragma once

#include <functional>

namespace ostrel {

class MainThread {
public:
    virtual ~MainThread() = default;
    // Runs `work` later on the owning thread, after everything posted before it. Callable from any thread.
    virtual void post(std::function<void()> work) = 0;
};

} // namespace ostrel
