#include "cli/CommandLine.h"

namespace ostrel {

std::optional<CommandLine> CommandLine::parse(const std::vector<std::string>& words,
                                              const std::map<std::string, Grammar>& grammars) {
    if (words.empty())
        return std::nullopt;
    const auto grammar = grammars.find(words.front());
    if (grammar == grammars.end())
        return std::nullopt;
    CommandLine line;
    line.command = words.front();
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (optionsEnded || !word.starts_with("-") || word == "-") {
            operands.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (grammar->second.switches.contains(word)) {
            line.switches.insert(word);
            continue;
        }
        if (!grammar->second.options.contains(word) || i + 1 == words.size() || line.options.contains(word))
            return std::nullopt;
        line.options[word] = words[++i];
    }
    if (operands.size() < grammar->second.fewestOperands || operands.size() > grammar->second.mostOperands)
        return std::nullopt;
    if (!operands.empty())
        line.operand = operands.front();
    return line;
}

std::optional<std::string> CommandLine::option(const std::string& name) const {
    const auto found = options.find(name);
    if (found == options.end())
        return std::nullopt;
    return found->second;
}

} // namespace ostrel
