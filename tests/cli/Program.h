// Runs the ostrel-skill executable as a user would and collects what it printed and its exit status.
#pragma once

#include <string>
#include <vector>

namespace ostrel::test {

struct Outcome {
    int status = -1; // the exit status; -1 when the program did not exit normally
    std::string out;
    std::string err;

    // The last line of standard error, without its line break.
    std::string lastErrorLine() const;
};

// Runs the program with `arguments`, in this process's environment (so its OSTREL_SETTINGS), with no
// standard input.
Outcome runSkill(const std::vector<std::string>& arguments);

} // namespace ostrel::test
