#include "GitRepository.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern char** environ;

namespace ostrel::test {

int run(const std::vector<std::string>& arguments, std::string& output, const std::filesystem::path& folder) {
    int pipe[2];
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
    for (;;) {
        const auto n = ::read(pipe[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string skillFile(const std::string& name) {
    return "---\nname: " + name + "\ndescription: A test Skill.\n---\n\n# " + name + "\n\nUse it well.\n";
}

GitRepository::GitRepository() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ostrel-git-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp");
    }
    folder_ = pattern;
    git({"init", "-q", "-b", "main"});
}

GitRepository::~GitRepository() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void GitRepository::write(const std::string& path, const std::string& content, bool executable) {
    const auto file = folder_ / path;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    std::filesystem::permissions(file,
                                 executable ? std::filesystem::perms(0755) : std::filesystem::perms(0644));
}

void GitRepository::link(const std::string& path, const std::string& target) {
    const auto file = folder_ / path;
    std::filesystem::create_directories(file.parent_path());
    std::filesystem::create_symlink(target, file);
}

void GitRepository::remove(const std::string& path) {
    std::filesystem::remove_all(folder_ / path);
}

std::string GitRepository::commit(const std::string& message) {
    git({"add", "-A"});
    git({"commit", "-q", "--allow-empty", "-m", message});
    auto id = git({"rev-parse", "HEAD"});
    id.pop_back();
    return id;
}

std::string GitRepository::archive(const std::string& commit, const std::string& top,
                                   const std::string& format) {
    return git({"archive", "--format=" + format, "--prefix=" + top + "/", commit});
}

std::string GitRepository::git(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"git",
                                        "-c",
                                        "user.name=Ostrel Test",
                                        "-c",
                                        "user.email=test@ostrel.example",
                                        "-c",
                                        "core.autocrlf=false",
                                        "-c",
                                        "commit.gpgsign=false"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::string output;
    const int status = run(command, output, folder_);
    if (status != 0) {
        ADD_FAILURE() << "git " << arguments.front() << " failed with status " << status;
        throw std::runtime_error("git failed");
    }
    return output;
}

} // namespace ostrel::test
