// Runs the ostrel-skill executable as a user would and collects what it printed and its exit status.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ostrel::test {

struct Outcome {
    int status = -1; // the exit status; -1 when the program did not exit normally
    std::string out;
    std::string err;

    // The last line of standard error, without its line break.
    std::string lastErrorLine() const;
};

// Where the program's standard error goes: a file, or a pseudo-terminal as when a person watches (which is
// then its standard input too).
enum class ErrorOutput { file, terminal };

// The program while it runs, started in this process's environment (so with its OSTREL_SETTINGS) and with
// no standard input unless it runs on a terminal.
class RunningSkill {
public:
    explicit RunningSkill(const std::vector<std::string>& arguments,
                          ErrorOutput errorOutput = ErrorOutput::file);
    ~RunningSkill();
    RunningSkill(const RunningSkill&) = delete;
    RunningSkill& operator=(const RunningSkill&) = delete;

    // Types `text` on the terminal, as a person answering a question.
    void type(const std::string& text) const;
    // Sends `signal`, as a terminal does for Ctrl-C (SIGINT).
    void signal(int signal) const;
    // Reads the terminal until the program has written `text` there; false when it ended or `limit` passed
    // first. What was read is still part of finish()'s standard error.
    bool waitForError(const std::string& text, std::chrono::milliseconds limit) const;
    // Whether the program ends within `limit` (finish() then answers at once).
    bool endsWithin(std::chrono::milliseconds limit);
    // Waits for the end. Standard error read from a terminal has its line breaks as "\n" again.
    Outcome finish();

private:
    struct Files;
    std::unique_ptr<Files> files_;
    pid_t child_ = -1;
    std::optional<int> ended_; // the wait status, once endsWithin() saw the end
};

inline Outcome runSkill(const std::vector<std::string>& arguments,
                        ErrorOutput errorOutput = ErrorOutput::file) {
    return RunningSkill(arguments, errorOutput).finish();
}

} // namespace ostrel::test
