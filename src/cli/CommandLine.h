// The words of one `ostrel-skill` call: a subcommand, its switches, its options with values and the one
// operand.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ostrel {

struct CommandLine {
    // What a subcommand accepts: switches (--json) and options that take a value (--type skill).
    struct Grammar {
        std::set<std::string> switches;
        std::set<std::string> options;
        // How many operands it takes.
        std::size_t fewestOperands = 1;
        std::size_t mostOperands = 1;
    };

    std::string command;
    std::set<std::string> switches;
    std::map<std::string, std::string> options;
    std::string operand; // empty when the grammar allows none and none was given

    // None for words the grammar does not accept, a repeated option, or another number of operands than
    // the grammar allows. "--" ends the options, so that an operand may begin with "-".
    static std::optional<CommandLine> parse(const std::vector<std::string>& words,
                                            const std::map<std::string, Grammar>& grammars);

    bool has(const std::string& name) const { return switches.contains(name); }
    std::optional<std::string> option(const std::string& name) const;
};

} // namespace ostrel
