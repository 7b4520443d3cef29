// A real git repository in a temporary folder, removed again with the object.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/Subprocess.h"
#include "support/TemporaryFolder.h"

namespace ostrel::test {

class GitRepository {
public:
    GitRepository();
    GitRepository(const GitRepository&) = delete;
    GitRepository& operator=(const GitRepository&) = delete;

    const std::filesystem::path& folder() const { return folder_.path(); }

    void write(const std::string& path, const std::string& content, bool executable = false);
    void link(const std::string& path, const std::string& target);
    void remove(const std::string& path);
    // Stages everything and commits; returns the new commit id.
    std::string commit(const std::string& message = "change");
    // `git archive --format=<format> --prefix=<top>/ <commit>`, as the GitHub archive host packs a
    // repository ("tar.gz" or "tar").
    std::string archive(const std::string& commit, const std::string& top,
                        const std::string& format = "tar.gz");
    // Runs git in the repository and returns its standard output; a failing command fails the test.
    std::string git(const std::vector<std::string>& arguments);

private:
    TemporaryFolder folder_{"ostrel-git"};
};

// A minimal SKILL.md that declares `name`.
std::string skillFile(const std::string& name);

} // namespace ostrel::test
