#include <iostream>

#include "cli/Commands.h"

namespace ostrel::cli {

namespace {

const char* const usage = R"(用法：
  ostrel-skill explain [--priority] TEXT
  ostrel-skill search [--type skill|prompt] [--priority] [--json] TEXT
  ostrel-skill show [--version V] [--json] ID
  ostrel-skill install [--version V] [--host codex|claudeCode|codexExisting|generic] [--dir DIR] [--json] ID
  ostrel-skill reference --kind skill|prompt --version V ID
)";

} // namespace

int failure(const std::string& message) {
    std::cout.flush();
    std::cerr << message << '\n';
    return failed;
}

int misuse() {
    std::cerr << usage;
    return misused;
}

json optionalText(const std::optional<std::string>& value) {
    return value ? json(*value) : json(nullptr);
}

} // namespace ostrel::cli
