/*
 * Turns the words of a call into a checked CommandLine, or into the sentence that says why not.
 * The first word picks the grammar, a first pass looks only for help, and a second sorts the rest
 * into switches, options and operands. Requirements and operand counts are checked last, once the
 * whole line has been read.
 */
#include "cli/CommandLine.h"

#include <algorithm>

namespace ostrel {

namespace {

// "skill 或 prompt", "a、b 或 c".
std::string alternatives(const std::vector<std::string>& words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            text += i + 1 == words.size() ? " 或 " : "、";
        text += words[i];
    }
    return text;
}

} // namespace

std::expected<CommandLine, std::string> CommandLine::parse(const std::vector<std::string>& words,
                                                           const std::map<std::string, Grammar>& grammars) {
    if (words.empty())
        return std::unexpected("缺少子命令。");
    const auto found = grammars.find(words.front());
    if (found == grammars.end())
        return std::unexpected("没有子命令 " + words.front() + "。");
    const Grammar& grammar = found->second;
    CommandLine line;
    line.command = words.front();
    // This pass does not know which words are option values, so "--type --help" asks for help too.
    // Both spellings are stored as "--help", and nothing else from the line is kept.
    for (std::size_t i = 1; i < words.size() && words[i] != "--"; ++i)
        if (words[i] == help || words[i] == "-h") {
            line.switches.insert(help);
            return line;
        }

    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A lone "-" counts as an operand, and so does everything after "--".
        if (optionsEnded || !word.starts_with("-") || word == "-") {
            operands.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // Repeating a switch is harmless because the set absorbs it, whereas a repeated option is
        // refused below.
        if (grammar.switches.contains(word)) {
            line.switches.insert(word);
            continue;
        }
        if (!grammar.options.contains(word))
            return std::unexpected(line.command + " 没有选项 " + word + "。");
        if (i + 1 == words.size())
            return std::unexpected("选项 " + word + " 缺少取值。");
        if (line.options.contains(word))
            return std::unexpected("选项 " + word + " 只能给出一次。");
        // The next word is the value whatever it looks like: in "--type --json", "--json" is the
        // value and not a switch, and only a list of choices can refuse it.
        const std::string& value = words[++i];
        if (const auto choices = grammar.choices.find(word); choices != grammar.choices.end()) {
            const auto& allowed = choices->second;
            if (std::find(allowed.begin(), allowed.end(), value) == allowed.end())
                return std::unexpected("选项 " + word + " 的取值只能是 " + alternatives(allowed) +
                                       "，不能是 " + value + "。");
        }
        line.options[word] = value;
    }
    for (const auto& name : grammar.required)
        if (!line.options.contains(name))
            return std::unexpected(line.command + " 需要选项 " + name + "。");
    if (operands.size() < grammar.fewestOperands)
        return std::unexpected("缺少 " + grammar.operandName + "。");
    // With a maximum of one and the operands "a" and "b", index 1 names "b", the first word too
    // many.
    if (operands.size() > grammar.mostOperands)
        return std::unexpected("多余的参数 " + operands[grammar.mostOperands] + "。");
    if (!operands.empty())
        line.operand = operands.front();
    return line;
}

// An option given with an empty value yields an empty string, which differs from the empty
// optional for one not given.
std::optional<std::string> CommandLine::option(const std::string& name) const {
    const auto found = options.find(name);
    if (found == options.end())
        return std::nullopt;
    return found->second;
}

} // namespace ostrel
