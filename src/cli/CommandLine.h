// The words of one `ostrel-skill` call: a subcommand, its switches, its options with values and the one
// operand.
#pragma once

#include <expected>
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
        // How many operands it takes, and the name the usage gives them ("ID").
        std::size_t fewestOperands = 1;
        std::size_t mostOperands = 1;
        std::string operandName = "ID";
        // Options that must be given, and options whose value is one of a few words.
        std::set<std::string> required{};
        std::map<std::string, std::vector<std::string>> choices{};
    };

    std::string command;
    std::set<std::string> switches;
    std::map<std::string, std::string> options;
    std::string operand; // empty when the grammar allows none and none was given

    // Every subcommand accepts "--help" and "-h"; a line that holds one is not checked any further, so
    // that help is at hand while the rest of the line is still wrong.
    static constexpr const char* help = "--help";

    // A line the grammar refuses yields one sentence naming the word that is wrong. "--" ends the
    // options, so that an operand may begin with "-".
    static std::expected<CommandLine, std::string> parse(const std::vector<std::string>& words,
                                                         const std::map<std::string, Grammar>& grammars);

    bool has(const std::string& name) const { return switches.contains(name); }
    std::optional<std::string> option(const std::string& name) const;
};

} // namespace ostrel
