/*
 * Builds a Query from the operand and the --priority flag and prints its fields as one line of
 * JSON; optional fields without a value come out as null, so the keys are the same for every
 * input.
 */
#include <iostream>

#include "catalog/Query.h"
#include "cli/Commands.h"

namespace ostrel::cli {

int explain(const CommandLine& line) {
    const SkillCatalog::Query query(line.operand, line.has("--priority"));
    const json out = {
        {"text", query.text},
        {"terms", query.terms},
        {"names", query.names},
        {"alias", optionalText(query.alias)},
        {"webDesign", query.webDesign},
        {"interview", query.interview},
        {"prioritize", query.prioritize},
        {"host", optionalText(query.host)},
        {"searches", query.searches},
        {"installationName", optionalText(SkillCatalog::Query::installationName(line.operand))},
    };
    std::cout << dump(out) << '\n';
    return succeeded;
}

} // namespace ostrel::cli
