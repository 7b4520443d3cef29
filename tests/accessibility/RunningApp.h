// The application's own program in a process of its own, pointed at a site through OSTREL_SETTINGS with
// private home, configuration, data and cache folders; it ends with the object.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace ostrel::testing {

class RunningApp {
public:
    // Starts the program on `address` with the settings file `settings`; its folders go under `folder`.
    RunningApp(const std::filesystem::path& settings, const std::filesystem::path& folder,
               const std::string& address);
    ~RunningApp();
    RunningApp(const RunningApp&) = delete;
    RunningApp& operator=(const RunningApp&) = delete;

    pid_t pid() const { return pid_; }
    // Whether the process is still running.
    bool running() const;

private:
    pid_t pid_ = -1;
};

} // namespace ostrel::testing
