// One skill finder model driven from the command line's main thread, with its progress texts shown while
// a person watches the terminal.
#pragma once

#include <functional>

#include "base/Published.h"
#include "cli/Interruption.h"
#include "cli/RunLoop.h"
#include "skills/SkillFinder.h"

namespace ostrel::cli {

class FinderSession {
public:
    FinderSession();

    SkillFinder& finder() { return finder_; }
    // Runs the model's continuations until `done` holds; false when the user interrupted (the running
    // operation is then cancelled and reports nothing).
    [[nodiscard]] bool runUntil(const std::function<bool()>& done);
    // Until the model has nothing running.
    [[nodiscard]] bool runUntilIdle();

private:
    RunLoop loop_;
    SkillFinder finder_; // after the loop: its workers post into the loop until they are joined
    Subscription progress_;
    bool interrupted_ = false;
    Interruption::Scope interruption_; // last: gone before the model it cancels
};

} // namespace ostrel::cli
