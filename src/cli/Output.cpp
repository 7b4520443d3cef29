#include <iostream>
#include <string>

#include "cli/Commands.h"

namespace ostrel::cli {

namespace {

const char* const usage = R"(用法：
  ostrel-skill explain [--priority] TEXT
  ostrel-skill search [--type skill|prompt] [--priority] [--json] TEXT
  ostrel-skill show [--version V] [--json] ID
  ostrel-skill install [--version V] [--host codex|claudeCode|codexExisting|generic] [--dir DIR] [--json]
                      [--refuse-hidden] ID
  ostrel-skill reference --kind skill|prompt --version V ID
  ostrel-skill list [--json]
  ostrel-skill verify [--json] (FOLDER | --all)
  ostrel-skill remove [--json] FOLDER
  ostrel-skill outdated [--json]
  ostrel-skill update [--json] [--yes] (FOLDER | --all)
  ostrel-skill rollback [--json] FOLDER
  ostrel-skill forget [--json] FOLDER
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

std::string dump(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string printable(const std::string& text) {
    static const std::string replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (byte < 0x20 || byte == 0x7F) {
            out += replacement;
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // U+0080 to U+009F, the C1 controls (U+009B alone starts an escape sequence on some terminals).
            out += replacement;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace ostrel::cli
