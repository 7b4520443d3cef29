/*
 * Gives the subcommands one way to speak: results and help go to stdout, refusals to stderr, and
 * the functions that report an outcome return the exit status for the caller to pass on.
 */
#include <iostream>
#include <string>

#include "cli/Commands.h"
#include "cli/Subcommand.h"

namespace ostrel::cli {

int failure(const std::string& message) {
    // Buffered results come out before the message when both streams share a terminal.
    std::cout.flush();
    std::cerr << message << '\n';
    return failed;
}

int misuse(const std::string& message, const std::string& command) {
    std::cout.flush();
    const std::string helpCommand =
        command.empty() ? "ostrel-skill --help" : "ostrel-skill " + command + " --help";
    std::cerr << "ostrel-skill：" << printable(message) << "运行 " << printable(helpCommand)
              << " 查看用法。\n";
    return misused;
}

int help(const std::string& command) {
    if (command.empty()) {
        std::cout << "ostrel-skill：在终端中查找资源库的 Skill 与 Prompt，并把 Skill 安装到本地 AI "
                     "工具。\n\n用法：\n";
        for (const auto& each : Subcommand::all())
            std::cout << "  ostrel-skill " << each.synopsis << '\n';
        std::cout
            << "\n运行 ostrel-skill help COMMAND 或 ostrel-skill COMMAND --help 查看一个子命令的说明。\n";
        return succeeded;
    }
    const auto* found = Subcommand::find(command);
    // The unknown name goes into the message only; the empty command makes misuse() point to the
    // general help.
    if (!found)
        return misuse("没有子命令 " + command + "。", "");
    std::cout << "用法：ostrel-skill " << found->synopsis << "\n\n"
              << found->summary << "\n\n"
              << found->details;
    return succeeded;
}

json optionalText(const std::optional<std::string>& value) {
    return value ? json(*value) : json(nullptr);
}

std::string dump(const json& value) {
    // Indent -1 keeps the JSON on one line, and the replace handler turns invalid UTF-8 into
    // U+FFFD where the default would throw.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Tabs and line breaks count as control characters too, so a printed value stays on its line.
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
            // Skips the second byte of the pair: C2 9B becomes a single replacement character.
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace ostrel::cli
