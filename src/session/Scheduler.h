// Main-thread timers. The application uses the GLib main loop; tests advance a manual clock.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace ostrel {

class Scheduler {
public:
    // Owning handle of one pending call: destroying it cancels the call.
    class Task {
    public:
        virtual ~Task() = default;
    };

    virtual ~Scheduler() = default;
    [[nodiscard]] virtual std::unique_ptr<Task> after(std::chrono::milliseconds delay,
                                                      std::function<void()> work) = 0;
    // The time on this scheduler's monotonic clock.
    virtual std::chrono::milliseconds elapsed() const = 0;
};

} // namespace ostrel
