// Runs a program of the machine (git, mostly) for test fixtures.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ostrel::test {

// Runs `arguments[0]` (looked up on PATH) with the rest as its arguments, optionally in `folder`; returns
// its exit status and fills `output` with everything it wrote to standard output.
int run(const std::vector<std::string>& arguments, std::string& output,
        const std::filesystem::path& folder = {});

} // namespace ostrel::test
