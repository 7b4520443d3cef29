// ostrel-skill: the skill finder for the terminal. It drives the same model as the window's panel, so a
// Skill installed from here has passed every check that the panel makes.
#include <map>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Interruption.h"

namespace {

using namespace ostrel;

int run(const std::vector<std::string>& words) {
    const std::map<std::string, CommandLine::Grammar> grammars = {
        {"explain", {.switches = {"--priority"}, .options = {}}},
        {"search", {.switches = {"--priority", "--json"}, .options = {"--type"}}},
        {"show", {.switches = {"--json"}, .options = {"--version"}}},
        {"install", {.switches = {"--json", "--refuse-hidden"}, .options = {"--version", "--host", "--dir"}}},
        {"reference", {.switches = {}, .options = {"--kind", "--version"}}},
        {"list", {.switches = {"--json"}, .options = {}, .fewestOperands = 0, .mostOperands = 0}},
        {"verify", {.switches = {"--json", "--all"}, .options = {}, .fewestOperands = 0}},
        {"remove", {.switches = {"--json"}, .options = {}}},
        {"outdated", {.switches = {"--json"}, .options = {}, .fewestOperands = 0, .mostOperands = 0}},
        {"update", {.switches = {"--json", "--yes", "--all"}, .options = {}, .fewestOperands = 0}},
        {"rollback", {.switches = {"--json"}, .options = {}}},
        {"forget", {.switches = {"--json"}, .options = {}}},
    };
    const auto line = CommandLine::parse(words, grammars);
    if (!line)
        return cli::misuse();
    if (line->command == "explain")
        return cli::explain(*line);
    if (line->command == "search")
        return cli::search(*line);
    if (line->command == "show")
        return cli::show(*line);
    if (line->command == "install")
        return cli::install(*line);
    if (line->command == "list")
        return cli::listInstalled(*line);
    if (line->command == "verify")
        return cli::verifyInstalled(*line);
    if (line->command == "remove")
        return cli::removeInstalled(*line);
    if (line->command == "outdated")
        return cli::outdatedInstalled(*line);
    if (line->command == "update")
        return cli::updateInstalled(*line);
    if (line->command == "rollback")
        return cli::rollbackInstalled(*line);
    if (line->command == "forget")
        return cli::forgetInstalled(*line);
    return cli::reference(*line);
}

} // namespace

int main(int argc, char** argv) {
    cli::Interruption::install();
    return run(std::vector<std::string>(argv + 1, argv + argc));
}
