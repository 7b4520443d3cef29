// Scheduler on the GLib main loop of the main thread.
#pragma once

#include "session/Scheduler.h"

namespace ostrel {

class MainLoopScheduler final : public Scheduler {
public:
    [[nodiscard]] std::unique_ptr<Task> after(std::chrono::milliseconds delay,
                                              std::function<void()> work) override;
    std::chrono::milliseconds elapsed() const override;
};

} // namespace ostrel
