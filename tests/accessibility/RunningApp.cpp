/*
 * Forks and executes the application with a copy of this process's environment plus its own
 * entries, and stops it on destruction. `pid_` links the steps: if the fork fails it stays at or
 * below zero, so `running` is false and the destructor returns at once.
 */
#include "RunningApp.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ostrel::testing {

RunningApp::RunningApp(const std::filesystem::path& settings, const std::filesystem::path& folder,
                       const std::string& address) {
    std::filesystem::create_directories(folder / "home");
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    environment.push_back("OSTREL_SETTINGS=" + settings.string());
    environment.push_back("HOME=" + (folder / "home").string());
    environment.push_back("XDG_CONFIG_HOME=" + (folder / "config").string());
    environment.push_back("XDG_DATA_HOME=" + (folder / "data").string());
    environment.push_back("XDG_CACHE_HOME=" + (folder / "cache").string());
    // The toolkit's one-time allocations are not leaks of the application.
    environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    // The pointers refer into the strings of `environment`, so they are gathered only once that
    // vector has stopped growing; execve needs the closing null.
    std::vector<char*> variables;
    for (auto& variable : environment) {
        variables.push_back(variable.data());
    }
    variables.push_back(nullptr);
    std::string program = OSTREL_APP_PROGRAM;
    std::string target = address;
    char* arguments[] = {program.data(), target.data(), nullptr};
    pid_ = fork();
    if (pid_ == 0) {
        execve(program.c_str(), arguments, variables.data());
        // Reached only if execve fails; _exit keeps the child from running the parent's exit
        // handlers.
        _exit(127);
    }
}

RunningApp::~RunningApp() {
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Zero means the child still runs, so it is polled until it ends or 20 seconds pass.
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool RunningApp::running() const {
    return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
}

} // namespace ostrel::testing
