// One skill finder model driven from the command line's main thread, with its progress texts shown while
// a person watches the terminal.
#pragma once

#include <functional>

#include "cli/RunLoop.h"
#include "skills/Published.h"
#include "skills/SkillFinder.h"

namespace ostrel::cli {

class FinderSession {
public:
    FinderSession();

    SkillFinder& finder() { return finder_; }
    void runUntil(const std::function<bool()>& done) { loop_.runUntil(done); }
    // Until the model has nothing running.
    void runUntilIdle();

private:
    RunLoop loop_;
    SkillFinder finder_; // after the loop: its workers post into the loop until they are joined
    Subscription progress_;
};

} // namespace ostrel::cli
