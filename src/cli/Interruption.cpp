#include "cli/Interruption.h"

#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include <pthread.h>

namespace ostrel::cli {

namespace {

// The one scope that receives interruptions; the waiting thread reads it under the lock.
struct Receiver {
    std::mutex mutex;
    MainThread* thread = nullptr; // unowned: the scope's, cleared before it goes
    std::function<void()> handler;
    bool interrupted = false;
};

Receiver& receiver() {
    static Receiver instance;
    return instance;
}

sigset_t interruptions() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

} // namespace

void Interruption::install() {
    const sigset_t set = interruptions();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Detached: it waits for the whole life of the process and owns nothing that needs tearing down.
    std::thread([set] {
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0)
                continue;
            auto& target = receiver();
            std::lock_guard lock(target.mutex);
            // With nothing running there is nothing to clean up; a second interruption means the user
            // does not want to wait for the cleanup.
            if (!target.thread || target.interrupted)
                std::_Exit(128 + signal);
            target.interrupted = true;
            target.thread->post(target.handler);
        }
    }).detach();
}

Interruption::Scope::Scope(MainThread& thread, std::function<void()> handler) {
    auto& target = receiver();
    std::lock_guard lock(target.mutex);
    target.thread = &thread;
    target.handler = std::move(handler);
}

Interruption::Scope::~Scope() {
    auto& target = receiver();
    std::lock_guard lock(target.mutex);
    target.thread = nullptr;
    target.handler = nullptr;
}

Interruption::Immediate::Immediate() {
    auto& target = receiver();
    std::lock_guard lock(target.mutex);
    thread_ = std::exchange(target.thread, nullptr);
    handler_ = std::exchange(target.handler, nullptr);
}

Interruption::Immediate::~Immediate() {
    auto& target = receiver();
    std::lock_guard lock(target.mutex);
    target.thread = thread_;
    target.handler = std::move(handler_);
}

} // namespace ostrel::cli
