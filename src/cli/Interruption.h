// Ctrl-C and SIGTERM for the command line: instead of ending the process halfway through writing a Skill,
// they cancel the running operation, which then cleans up after itself.
#pragma once

#include <functional>

#include "base/MainThread.h"

namespace ostrel::cli {

class Interruption {
public:
    // Blocks SIGINT and SIGTERM in this thread and every thread started after it, and waits for them on
    // a thread of its own. Call first in main, before any other thread exists.
    static void install();

    // While a scope lives, an interruption posts `handler` to `thread`.
    class Scope {
    public:
        Scope(MainThread& thread, std::function<void()> handler);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };
};

} // namespace ostrel::cli
