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

    // While it lives, an interruption ends the process at once with 128 + the signal, even inside a
    // Scope: for a wait in which nothing is half done, such as a question on the terminal, whose read
    // would otherwise hold the interruption until the person pressed Enter.
    class Immediate {
    public:
        Immediate();
        ~Immediate();
        Immediate(const Immediate&) = delete;
        Immediate& operator=(const Immediate&) = delete;

    private:
        MainThread* thread_;
        std::function<void()> handler_;
    };
};

} // namespace ostrel::cli
