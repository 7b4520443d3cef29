/*
 * Holds a single timer that each sign of progress replaces, and reports a stall when it runs out.
 */
#include "session/LoadWatchdog.h"

namespace ostrel {

LoadWatchdog::LoadWatchdog(std::shared_ptr<Scheduler> scheduler, std::function<void(Stall)> stalled)
    : scheduler_(std::move(scheduler)), stalled_(std::move(stalled)) {}

void LoadWatchdog::started() {
    phase_ = Phase::document;
    arm();
}

void LoadWatchdog::activity() {
    // Progress reported after the watch has ended must not start it again.
    if (phase_ != Phase::idle) {
        arm();
    }
}

void LoadWatchdog::documentLoaded() {
    if (phase_ != Phase::idle) {
        phase_ = Phase::subresources;
        arm();
    }
}

void LoadWatchdog::stop() {
    phase_ = Phase::idle;
    timer_.reset();
}

void LoadWatchdog::arm() {
    if (!scheduler_) {
        return;
    }
    timer_ = scheduler_->after(idleLimit, [this] {
        Stall stall = phase_ == Phase::document ? Stall::document : Stall::subresources;
        // Cleared before the callback, so that a handler calling `started` gets a new watch that
        // nothing here wipes afterwards.
        phase_ = Phase::idle;
        timer_.reset();
        if (stalled_) {
            stalled_(stall);
        }
    });
}

} // namespace ostrel
