// One subcommand of ostrel-skill: its grammar, the usage line and help that describe it, and the code
// that runs it. The table of them is the one place a new subcommand or option is added.
#pragma once

#include <map>
#include <span>
#include <string>

#include "cli/CommandLine.h"

namespace ostrel::cli {

struct Subcommand {
    const char* name;
    CommandLine::Grammar grammar;
    const char* synopsis; // the usage line after "ostrel-skill "
    const char* summary;  // one sentence on what it does
    const char* details;  // its options and operand, one per line, shown by `help NAME`
    int (*run)(const CommandLine& line);

    // In the order of the usage.
    static std::span<const Subcommand> all();
    static const Subcommand* find(const std::string& name);
    static std::map<std::string, CommandLine::Grammar> grammars();
};

} // namespace ostrel::cli
