/*
 * Builds real commits and archives by running the git program inside the temporary folder. Files
 * are changed on disk first; `commit` then stages whatever is there and returns an id that
 * `archive` accepts. Every git call goes through `git()`, which throws on failure, so later steps
 * never run on a half-made repository.
 */
#include "GitRepository.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

#include <gtest/gtest.h>

namespace ostrel::test {

std::string skillFile(const std::string& name) {
    return "---\nname: " + name + "\ndescription: A test Skill.\n---\n\n# " + name + "\n\nUse it well.\n";
}

GitRepository::GitRepository() {
    git({"init", "-q", "-b", "main"});
}

void GitRepository::write(const std::string& path, const std::string& content, bool executable) {
    const auto file = folder() / path;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    // Set on every write, since git records the executable bit and a rewritten file would
    // otherwise keep its old mode.
    std::filesystem::permissions(file,
                                 executable ? std::filesystem::perms(0755) : std::filesystem::perms(0644));
}

void GitRepository::link(const std::string& path, const std::string& target) {
    const auto file = folder() / path;
    std::filesystem::create_directories(file.parent_path());
    // The target is stored as given and need not exist, so dangling links and links out of the
    // repository can be made.
    std::filesystem::create_symlink(target, file);
}

void GitRepository::remove(const std::string& path) {
    std::filesystem::remove_all(folder() / path);
}

std::string GitRepository::commit(const std::string& message) {
    git({"add", "-A"});
    // Without `--allow-empty`, git exits with an error when nothing has changed, and `git()` would
    // throw.
    git({"commit", "-q", "--allow-empty", "-m", message});
    auto id = git({"rev-parse", "HEAD"});
    // Drops the line break that `rev-parse` prints after the id.
    id.pop_back();
    return id;
}

std::string GitRepository::archive(const std::string& commit, const std::string& top,
                                   const std::string& format) {
    return git({"archive", "--format=" + format, "--prefix=" + top + "/", commit});
}

std::string GitRepository::git(const std::vector<std::string>& arguments) {
    // The `-c` settings must precede the subcommand. They supply an identity, keep line endings as
    // written and turn signing off, whatever the machine's own configuration says.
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
    const int status = run(command, output, folder());
    if (status != 0) {
        ADD_FAILURE() << "git " << arguments.front() << " failed with status " << status;
        // `ADD_FAILURE` only records the failure and carries on; the throw is what stops the
        // caller.
        throw std::runtime_error("git failed");
    }
    return output;
}

} // namespace ostrel::test
