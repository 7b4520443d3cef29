// Removes a test's temporary folder once the web engine's network process has ended. The engine keeps that
// process for the life of the program and it writes its disk cache on its way out, after this process
// has ended: a folder removed by this process alone came back with a cache in it.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

#include <glib.h>

namespace ostrel::test {

namespace networkProcesses {

// The process's state letter and parent from /proc/<pid>/stat; the name in parentheses may hold spaces.
inline bool readStat(pid_t pid, char& state, pid_t& parent) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) {
        return false;
    }
    auto end = line.rfind(')');
    if (end == std::string::npos || end + 4 > line.size()) {
        return false;
    }
    state = line[end + 2];
    parent = static_cast<pid_t>(std::stol(line.substr(end + 4)));
    return true;
}

inline bool isNetworkProcess(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    std::string program;
    std::getline(in, program, '\0');
    return std::filesystem::path(program).filename() == "WebKitNetworkProcess";
}

// The network processes this process started that have not ended yet.
inline std::vector<pid_t> running() {
    std::vector<pid_t> children;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        pid_t pid = static_cast<pid_t>(std::stol(name));
        char state = 0;
        pid_t parent = 0;
        if (readStat(pid, state, parent) && parent == ::getpid() && state != 'Z' && state != 'X' &&
            isNetworkProcess(pid)) {
            children.push_back(pid);
        }
    }
    return children;
}

} // namespace networkProcesses

// Removes `folder` now and once more after every running network process of this one has ended (within a
// minute), from a small shell that outlives this process. It keeps this process's output open until it is
// done, so the test runner counts the test finished only then.
inline void removeAfterNetworkProcesses(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::string pids;
    for (pid_t pid : networkProcesses::running()) {
        pids += " " + std::to_string(pid);
    }
    if (pids.empty()) {
        return;
    }
    const std::string script =
        "for pid in" + pids +
        "; do n=0; while kill -0 \"$pid\" 2>/dev/null && [ $n -lt 600 ]; do sleep 0.1; "
        "n=$((n+1)); done; done; rm -rf -- \"$0\"";
    const std::string path = folder.string();
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), path.c_str(), nullptr};
    g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                  nullptr);
}

} // namespace ostrel::test
