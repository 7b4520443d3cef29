/*
 * Holds the program's subcommands in one table and looks them up in it. Each row joins the grammar
 * a command line is parsed against, the texts that describe the command and the function that runs
 * it. A command line is parsed with the map from grammars(), and find() then gives the row whose
 * function is called, so both must read the same table. The table is built on first use and not
 * changed afterwards, so pointers and spans into it stay valid until the program exits.
 */
#include "cli/Subcommand.h"

#include <vector>

#include "cli/Commands.h"

namespace ostrel::cli {

namespace {

// The values install accepts for --host. They are repeated by hand in the details of install, so a
// new host has to be added in both places.
const std::vector<std::string> hosts = {"codex", "claudeCode", "codexExisting", "generic"};
// Shared by --type of search and --kind of reference: a value added here is accepted by both. Like
// hosts, it is initialized at program start, so all() must not be called from the static
// initializer of another source file, which may run earlier.
const std::vector<std::string> types = {"skill", "prompt"};

// Gives help, which takes a command name, the signature that the run field needs: `help install`
// passes on "install".
int helpCommand(const CommandLine& line) {
    return help(line.operand);
}

} // namespace

// The static table is built by the first call, even when several threads call at once; later calls
// only make a new span over the same rows.
std::span<const Subcommand> Subcommand::all() {
    // Rows are filled by position: name, grammar, synopsis, summary, details, run. The grammar
    // decides what is parsed and the three texts only what is printed, so a new option goes into
    // both. Grammar fields left out take their defaults, and those given must keep their
    // declaration order. verify and update set fewestOperands to 0 because --all can stand in for
    // FOLDER, while list and outdated also set mostOperands to 0 and so take no operand.
    static const std::vector<Subcommand> table = {
        {"search",
         {.switches = {"--priority", "--json"},
          .options = {"--type"},
          .operandName = "TEXT",
          .choices = {{"--type", types}}},
         "search [--type skill|prompt] [--priority] [--json] TEXT",
         "在资源库中查找 Skill 或 Prompt，并列出安装或引用它的命令。",
         "  TEXT              要找的用途或名称，如 \"会议纪要\"、\"pdf-tools\"\n"
         "  --type TYPE       skill 或 prompt；默认由 TEXT 判断\n"
         "  --priority        TEXT 中的主题优先\n"
         "  --json            以一行 JSON 输出结果\n",
         search},
        {"show",
         {.switches = {"--json"}, .options = {"--version"}},
         "show [--version V] [--json] ID",
         "读取一个 Skill 的安装指南并核对它的文件，不写入任何文件。",
         "  ID                search 列出的资源 ID\n"
         "  --version V       要求这个版本，已更新时报错\n"
         "  --json            以一行 JSON 输出结果\n",
         show},
        {"install",
         {.switches = {"--json", "--refuse-hidden", "--skip-hidden", "--yes"},
          .options = {"--version", "--host", "--dir"},
          .choices = {{"--host", hosts}}},
         "install [--version V] [--host HOST] [--dir DIR] [--yes] [--json] [--refuse-hidden] [--skip-hidden] "
         "ID",
         "核对一个 Skill 的文件，并写入本地 AI 工具的 skills 目录；已有的同名目录不会被覆盖。",
         "  ID                search 列出的资源 ID\n"
         "  --version V       要求这个版本，已更新时报错\n"
         "  --host HOST       codex（默认，~/.agents/skills）、claudeCode（~/.claude/skills）、\n"
         "                    codexExisting（~/.codex/skills）或 generic（--dir 指定的 skills 目录）\n"
         "  --dir DIR         安装到 DIR；DIR 的最后一级须是 skills，也可给出它的上一级（如 ~/.claude）\n"
         "  --yes             安装指南需要留意时不再询问\n"
         "  --refuse-hidden   安装包中有看不见的文字时停止安装\n"
         "  --skip-hidden     Skill 目录里只有隐藏的普通文件不合规则时，跳过它们后安装\n"
         "  --json            以一行 JSON 输出结果\n",
         install},
        {"reference",
         {.switches = {},
          .options = {"--kind", "--version"},
          .required = {"--kind", "--version"},
          .choices = {{"--kind", types}}},
         "reference --kind skill|prompt --version V ID",
         "打印一项资源作为参考方法的标题与链接，即带到维莫 AI 的内容。",
         "  ID                search 列出的资源 ID\n"
         "  --kind KIND       skill 或 prompt\n"
         "  --version V       资源的版本\n",
         reference},
        {"explain",
         {.switches = {"--priority"}, .options = {}, .operandName = "TEXT"},
         "explain [--priority] TEXT",
         "以 JSON 显示如何理解一段查找文字：词、名称、宿主与将要进行的搜索。",
         "  TEXT              查找文字\n"
         "  --priority        TEXT 中的主题优先\n",
         explain},
        {"list",
         {.switches = {"--json"}, .options = {}, .fewestOperands = 0, .mostOperands = 0},
         "list [--json]",
         "列出安装记录。",
         "  --json            以一行 JSON 输出结果\n",
         listInstalled},
        {"verify",
         {.switches = {"--json", "--all"}, .options = {}, .fewestOperands = 0, .operandName = "FOLDER"},
         "verify [--json] (FOLDER | --all)",
         "核对已安装的目录与安装记录是否一致。",
         "  FOLDER            已安装的 Skill 目录\n"
         "  --all             核对全部安装记录\n"
         "  --json            以一行 JSON 输出结果\n",
         verifyInstalled},
        {"remove",
         {.switches = {"--json"}, .options = {}, .operandName = "FOLDER"},
         "remove [--json] FOLDER",
         "删除一个与安装记录一致的 Skill 目录及其记录；改动过的目录不会删除。",
         "  FOLDER            已安装的 Skill 目录\n"
         "  --json            以一行 JSON 输出结果\n",
         removeInstalled},
        {"outdated",
         {.switches = {"--json"}, .options = {}, .fewestOperands = 0, .mostOperands = 0},
         "outdated [--json]",
         "列出资源库中已有新提交的已安装 Skill。",
         "  --json            以一行 JSON 输出结果\n",
         outdatedInstalled},
        {"update",
         {.switches = {"--json", "--yes", "--all"},
          .options = {},
          .fewestOperands = 0,
          .operandName = "FOLDER"},
         "update [--json] [--yes] (FOLDER | --all)",
         "把已安装的 Skill 换到安装指南现在指定的提交；与安装记录不一致的目录不会改动，旧版本留作 rollback。",
         "  FOLDER            已安装的 Skill 目录\n"
         "  --all             更新全部安装记录\n"
         "  --yes             不再询问\n"
         "  --json            以一行 JSON 输出结果\n",
         updateInstalled},
        {"rollback",
         {.switches = {"--json"}, .options = {}, .operandName = "FOLDER"},
         "rollback [--json] FOLDER",
         "换回上一次 update 之前的版本。",
         "  FOLDER            已安装的 Skill 目录\n"
         "  --json            以一行 JSON 输出结果\n",
         rollbackInstalled},
        {"forget",
         {.switches = {"--json"}, .options = {}, .operandName = "FOLDER"},
         "forget [--json] FOLDER",
         "删除一个已不存在的目录的安装记录。",
         "  FOLDER            已不存在的 Skill 目录\n"
         "  --json            以一行 JSON 输出结果\n",
         forgetInstalled},
        {"help",
         {.switches = {}, .options = {}, .fewestOperands = 0, .operandName = "COMMAND"},
         "help [COMMAND]",
         "显示用法，或一个子命令的说明。",
         "  COMMAND           子命令，如 install\n",
         helpCommand},
    };
    return table;
}

// Compares the text exactly, so "install" is found and "Install" is not. The pointer is into the
// static table and must not be deleted.
const Subcommand* Subcommand::find(const std::string& name) {
    for (const auto& command : all())
        if (name == command.name)
            return &command;
    // An unknown name is an ordinary result: main tests for it when it reports a misuse. After a
    // successful parse main uses the pointer untested, which holds as long as the parser accepts
    // only names from grammars().
    return nullptr;
}

// Copies the grammars out under their command names for the parser. The map sorts by name, with
// "explain" first where the table starts with "search", so anything shown in usage order has to
// walk all() instead.
std::map<std::string, CommandLine::Grammar> Subcommand::grammars() {
    std::map<std::string, CommandLine::Grammar> out;
    // If two rows had the same name, emplace would keep the first, the same row that find()
    // returns.
    for (const auto& command : all())
        out.emplace(command.name, command.grammar);
    return out;
}

} // namespace ostrel::cli
