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

// Where the program's standard error goes: a file, or a pseudo-terminal as when a person watches.
enum class ErrorOutput { file, terminal };

// Runs the program with `arguments`, in this process's environment (so its OSTREL_SETTINGS), with no
// standard input. Standard error read from a terminal has its line breaks as "\n" again.
Outcome runSkill(const std::vector<std::string>& arguments, ErrorOutput errorOutput = ErrorOutput::file);

} // namespace ostrel::test
