/*
 * Starts the program under test as a child process with redirected standard streams, then gathers
 * its output and wait status. In file mode the child writes to temporary files that are read after
 * it has ended. In terminal mode its input and errors share a pseudo-terminal, read while it runs
 * because waitForError() needs partial output. What waitForError() reads is buffered, and finish()
 * puts it in front of the rest. endsWithin() may collect the wait status first; finish() then uses
 * the stored one, and afterwards clears the process id so that a second call returns a default
 * Outcome.
 */
#include "Program.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ostrel::test {

namespace {

// A temporary file that the child writes into and the test reads back.
class Capture {
public:
    // mkstemp() replaces the X characters inside path_ itself, so text() and unlink() later use
    // the real name.
    Capture() : path_("/tmp/ostrel-skill-XXXXXX") { fd_ = mkstemp(path_.data()); }
    ~Capture() {
        if (fd_ >= 0)
            close(fd_);
        unlink(path_.c_str());
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    int fd() const { return fd_; }
    // Opens the file anew by name, so reading starts at the first byte although the child's writes
    // moved the offset of the shared descriptor.
    std::string text() const {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string path_;
    int fd_ = -1;
};

// The two ends of a pseudo-terminal: the test reads the controller, the program writes to the terminal.
class Terminal {
public:
    // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling terminal.
    // The terminal end can be opened only after grantpt() and unlockpt(); if a step fails,
    // terminal_ stays -1.
    Terminal() {
        controller_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (controller_ >= 0 && grantpt(controller_) == 0 && unlockpt(controller_) == 0)
            terminal_ = open(ptsname(controller_), O_RDWR | O_NOCTTY);
    }
    ~Terminal() {
        closeTerminal();
        if (controller_ >= 0)
            close(controller_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    int terminal() const { return terminal_; }
    void type(const std::string& text) const {
        if (write(controller_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            std::abort();
    }
    void closeTerminal() {
        if (terminal_ >= 0)
            close(terminal_);
        // Makes a second call harmless: RunningSkill closes this end early and the destructor
        // calls here again.
        terminal_ = -1;
    }
    // Reads what is there within `limit`; false at the end of the program's output.
    bool readSome(std::chrono::milliseconds limit) const {
        pollfd ready{controller_, POLLIN, 0};
        // A timeout is not the end of output, so it returns true and leaves the caller to check
        // its own deadline.
        if (poll(&ready, 1, static_cast<int>(limit.count())) <= 0)
            return true;
        char buffer[4096];
        const ssize_t count = read(controller_, buffer, sizeof buffer);
        if (count <= 0)
            return false;
        seen_.append(buffer, static_cast<size_t>(count));
        return true;
    }
    // Searches all text gathered so far, so "[y/" and "N]" arriving in two reads still match
    // "[y/N]".
    bool saw(const std::string& text) const { return seen_.find(text) != std::string::npos; }

    // Everything written until the program's end closed the last terminal descriptor, without "\r".
    std::string readAll() const {
        std::string text = std::exchange(seen_, {});
        char buffer[4096];
        for (;;) {
            const ssize_t count = read(controller_, buffer, sizeof buffer);
            if (count <= 0)
                break; // EIO once no process holds the terminal any more
            text.append(buffer, static_cast<size_t>(count));
        }
        // The terminal turns each "\n" written to it into "\r\n".
        std::erase(text, '\r');
        return text;
    }

private:
    int controller_ = -1;
    int terminal_ = -1;
    mutable std::string seen_; // read before readAll()
};

} // namespace

struct RunningSkill::Files {
    Capture out;
    Capture err;
    std::unique_ptr<Terminal> terminal; // standard error, when it is a terminal
};

// "a\nb\n" gives "b", and text without a line break is returned whole. One trailing break is
// dropped, so "a\n\n" gives an empty line.
std::string Outcome::lastErrorLine() const {
    std::string text = err;
    if (text.ends_with('\n'))
        text.pop_back();
    const auto start = text.rfind('\n');
    return start == std::string::npos ? text : text.substr(start + 1);
}

RunningSkill::RunningSkill(const std::vector<std::string>& arguments, ErrorOutput errorOutput)
    : files_(std::make_unique<Files>()) {
    if (errorOutput == ErrorOutput::terminal)
        files_->terminal = std::make_unique<Terminal>();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (files_->terminal)
        posix_spawn_file_actions_adddup2(&actions, files_->terminal->terminal(), STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, files_->out.fd(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(
        &actions, files_->terminal ? files_->terminal->terminal() : files_->err.fd(), STDERR_FILENO);

    std::vector<std::string> words{OSTREL_SKILL_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // argv points into the strings of `words`, so it is filled once that vector has stopped
    // growing.
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    if (posix_spawn(&child_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        child_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // While this process held the terminal end open, readAll() would wait forever instead of
    // getting EIO.
    if (files_->terminal)
        files_->terminal->closeTerminal(); // the child holds its own copy
}

RunningSkill::~RunningSkill() {
    if (child_ > 0) {
        // A child already reaped by endsWithin() must not be signalled, since its process id may
        // belong to another process by now.
        if (!ended_)
            kill(child_, SIGKILL);
        finish();
    }
}

void RunningSkill::type(const std::string& text) const {
    if (files_->terminal)
        files_->terminal->type(text);
}

void RunningSkill::signal(int signal) const {
    if (child_ > 0)
        kill(child_, signal);
}

bool RunningSkill::waitForError(const std::string& text, std::chrono::milliseconds limit) const {
    if (!files_->terminal)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!files_->terminal->saw(text)) {
        // Reading in slices of 50 ms lets the deadline be checked even when the program stays
        // silent.
        if (std::chrono::steady_clock::now() > deadline ||
            !files_->terminal->readSome(std::chrono::milliseconds(50)))
            return files_->terminal->saw(text);
    }
    return true;
}

bool RunningSkill::endsWithin(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ended_ && child_ > 0) {
        int status = 0;
        // WNOHANG returns 0 while the child runs. The check comes before the deadline, so a limit
        // of zero still asks once.
        if (waitpid(child_, &status, WNOHANG) == child_) {
            ended_ = status;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

Outcome RunningSkill::finish() {
    Outcome outcome;
    if (child_ <= 0)
        return outcome;
    // The terminal is drained before waiting, because a child blocked on a full terminal buffer
    // would never exit.
    if (files_->terminal)
        outcome.err = files_->terminal->readAll();
    int status = ended_.value_or(0);
    while (!ended_ && waitpid(child_, &status, 0) < 0) {
    }
    child_ = -1;
    // Death by a signal leaves status at -1, which keeps it apart from a program that handles
    // SIGINT and exits with 130.
    if (WIFEXITED(status))
        outcome.status = WEXITSTATUS(status);
    outcome.out = files_->out.text();
    if (!files_->terminal)
        outcome.err = files_->err.text();
    return outcome;
}

} // namespace ostrel::test
