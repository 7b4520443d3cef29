// The application's own load timeout, by idleness as the platform's requests time out. WebKitGTK never
// gives up on a server that stops sending, before or after its headers, nor on a page whose images never
// arrive, so a load that receives nothing for a minute is ended here.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "session/Scheduler.h"

namespace ostrel {

class LoadWatchdog {
public:
    static constexpr std::chrono::milliseconds idleLimit{60000};

    // What stalled: the main document (the load failed), or only what the complete document still loads
    // (the page counts as loaded).
    enum class Stall { document, subresources };

    // `stalled` is called on the main thread, once per stall, after the watch has ended.
    LoadWatchdog(std::shared_ptr<Scheduler> scheduler, std::function<void(Stall)> stalled);

    // A main-frame load began: its document is awaited.
    void started();
    // Bytes arrived for the load (its progress moved, it was redirected or committed): the wait restarts.
    void activity();
    // The main document is complete; only its sub-resources may still load.
    void documentLoaded();
    // The load ended (finished, failed, refused or stopped).
    void stop();
    bool watching() const { return phase_ != Phase::idle; }

private:
    enum class Phase { idle, document, subresources };
    void arm();

    std::shared_ptr<Scheduler> scheduler_;
    std::function<void(Stall)> stalled_;
    Phase phase_ = Phase::idle;
    // Owned: destroying the watchdog cancels the pending call, so it never outlives this object.
    std::unique_ptr<Scheduler::Task> timer_;
};

} // namespace ostrel
