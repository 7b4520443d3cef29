/*
 * Spawns a program with its standard output tied to a pipe, drains the pipe to its end and then
 * reaps the child, whose standard input and error stay those of the test process.
 */
#include "support/Subprocess.h"

#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ostrel::test {

int run(const std::vector<std::string>& arguments, std::string& output, const std::filesystem::path& folder) {
    int pipe[2];
    // O_CLOEXEC keeps both pipe ends out of the child; the copy made on descriptor 1 does not
    // inherit the flag.
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    if (!folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (spawned != 0) {
        ::close(pipe[0]);
        throw std::runtime_error("cannot start " + arguments[0]);
    }
    output.clear();
    char buffer[65536];
    // End of file comes only once no write end is open, hence the parent's close above.
    for (;;) {
        const auto n = ::read(pipe[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    // Waiting before draining could deadlock on a full pipe.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace ostrel::test
