// ostrel-skill: the skill finder for the terminal. It drives the same model as the window's panel, so a
// Skill installed from here has passed every check that the panel makes.
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Interruption.h"
#include "cli/Subcommand.h"

namespace {

using namespace ostrel;

int run(std::vector<std::string> words) {
    if (words.size() == 1 && (words.front() == CommandLine::help || words.front() == "-h"))
        return cli::help("");
    const auto line = CommandLine::parse(words, cli::Subcommand::grammars());
    if (!line) {
        const bool known = !words.empty() && cli::Subcommand::find(words.front());
        return cli::misuse(line.error(), known ? words.front() : "");
    }
    if (line->has(CommandLine::help))
        return cli::help(line->command == "help" ? "" : line->command);
    return cli::Subcommand::find(line->command)->run(*line);
}

} // namespace

int main(int argc, char** argv) {
    cli::Interruption::install();
    return run(std::vector<std::string>(argv + 1, argv + argc));
}
