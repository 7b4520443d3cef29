// The main thread as the models see it: work posted from any thread runs from the GLib main loop.
#pragma once

#include "base/MainThread.h"

namespace ostrel {

class MainLoopThread final : public MainThread {
public:
    // The one main loop of the process; the object itself holds no state.
    static MainLoopThread& instance();
    void post(std::function<void()> work) override;
};

} // namespace ostrel
