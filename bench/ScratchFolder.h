// Folders a benchmark makes for its run lie inside one that goes when the process ends, so that a run
// leaves nothing in the temporary folder, the fixtures that live as long as the process included.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace ostrel::bench {

// A new empty folder named after `name`.
inline std::filesystem::path scratchFolder(const std::string& name) {
    struct Root {
        std::filesystem::path path;
        Root() {
            std::string pattern = "/tmp/ostrel-bench-XXXXXX";
            if (::mkdtemp(pattern.data()) == nullptr) {
                throw std::runtime_error("mkdtemp");
            }
            path = pattern;
        }
        ~Root() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        Root(const Root&) = delete;
        Root& operator=(const Root&) = delete;
    };
    static const Root root;
    std::string pattern = (root.path / (name + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp");
    }
    return pattern;
}

} // namespace ostrel::bench
