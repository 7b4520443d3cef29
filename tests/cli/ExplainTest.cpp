// `ostrel-skill explain` and the command line's grammar: no network is needed for either.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Program.h"

namespace ostrel {
namespace {

using nlohmann::ordered_json;
using test::runSkill;

// ordered_json keeps the members in the order they were written, so the returned names are in
// document order. Comparing them with a literal list therefore fails on a missing, added, renamed
// or moved field alike.
std::vector<std::string> keys(const ordered_json& object) {
    std::vector<std::string> names;
    for (const auto& item : object.items())
        names.push_back(item.key());
    return names;
}

TEST(ExplainCommand, PrintsTheUnderstoodQueryAsOneObject) {
    // The words around the name ask for an installation and are not part of what is looked for.
    // Only "pdf-to-markdown" may remain as the text, as the one name, as the one search and as the
    // name to install.
    const auto outcome = runSkill({"explain", "安装 pdf-to-markdown 到本机"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    // This has to hold before the next check means anything. On empty output find() gives npos and
    // size() - 1 wraps round to the same value, so the one-line check would pass without a line.
    ASSERT_TRUE(outcome.out.ends_with("}\n"));
    EXPECT_EQ(outcome.out.find('\n'), outcome.out.size() - 1); // one line
    const auto query = ordered_json::parse(outcome.out);
    EXPECT_EQ(keys(query),
              (std::vector<std::string>{"text", "terms", "names", "alias", "webDesign", "interview",
                                        "prioritize", "host", "searches", "installationName"}));
    EXPECT_EQ(query["text"], "pdf-to-markdown");
    EXPECT_EQ(query["names"], ordered_json::array({"pdf-to-markdown"}));
    EXPECT_EQ(query["searches"], ordered_json::array({"pdf-to-markdown"}));
    // A field without a value is printed as null rather than left out, which is why the key list
    // above is the same for every query.
    EXPECT_EQ(query["alias"], nullptr);
    EXPECT_EQ(query["host"], nullptr);
    EXPECT_EQ(query["installationName"], "pdf-to-markdown");
    EXPECT_EQ(query["webDesign"], false);
}

TEST(ExplainCommand, ShowsHostAliasAndIntents) {
    struct Case {
        std::vector<std::string> arguments;
        std::string key;
        ordered_json value;
    };
    // Each row pins a single field. "pdf to markdown" is recognised as an alias of the hyphenated
    // name, while "install pdf" leaves a plain word that is no installation name. The interview
    // text appears twice, so that --priority alone accounts for the change from false to true. In
    // the last row "--" turns the switch's own spelling into text.
    const std::vector<Case> cases = {
        {{"explain", "Claude Code 的 PPT"}, "host", "claudeCode"},
        {{"explain", "pdf to markdown"}, "alias", "pdf-to-markdown"},
        {{"explain", "install pdf"}, "installationName", nullptr},
        {{"explain", "做一个网页展示产品"}, "webDesign", true},
        {{"explain", "客户访谈整理"}, "prioritize", false},
        {{"explain", "--priority", "客户访谈整理"}, "prioritize", true},
        {{"explain", "--", "--priority"}, "text", "--priority"},
    };
    for (const auto& [arguments, key, value] : cases) {
        // The text is the last argument of each row and labels a failure. back() needs a non-empty
        // list, so a new row must hold at least one word.
        SCOPED_TRACE(arguments.back());
        const auto outcome = runSkill(arguments);
        // Parsing throws on anything that is not JSON, so a failed run has to end the test here,
        // with its error text shown.
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(ordered_json::parse(outcome.out)[key], value);
    }
}

// A usage error is one line that names the wrong word and where the usage is, with status 2 and
// nothing on standard output.
TEST(CommandLine, RefusesWordsItDoesNotKnowWithStatusTwo) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // Used where no known subcommand was given. Once the subcommand is known, the hint leads to
    // that command's own help through `of`.
    const std::string general = "运行 ostrel-skill --help 查看用法。";
    const auto of = [](const std::string& command) {
        return "运行 ostrel-skill " + command + " --help 查看用法。";
    };
    // The rows keep three rules apart. Options belong to a command: --json is refused for explain
    // although search takes it. An option is given once, with a value from its list. verify wants
    // exactly one of FOLDER and --all, so giving neither and giving both end in the same message.
    const Case cases[] = {
        {{}, "缺少子命令。" + general},
        {{"find", "pdf"}, "没有子命令 find。" + general},
        {{"help", "find"}, "没有子命令 find。" + general},
        {{"explain"}, "缺少 TEXT。" + of("explain")},
        {{"explain", "pdf", "tools"}, "多余的参数 tools。" + of("explain")},
        {{"explain", "--json", "pdf"}, "explain 没有选项 --json。" + of("explain")},
        {{"search", "--type", "video", "pdf"},
         "选项 --type 的取值只能是 skill 或 prompt，不能是 video。" + of("search")},
        {{"search", "--type"}, "选项 --type 缺少取值。" + of("search")},
        {{"search", "--type", "skill", "--type", "prompt", "pdf"},
         "选项 --type 只能给出一次。" + of("search")},
        {{"show", "--host", "codex", "r1"}, "show 没有选项 --host。" + of("show")},
        {{"show"}, "缺少 ID。" + of("show")},
        {{"install", "--host", "vscode", "r1"},
         "选项 --host 的取值只能是 codex、claudeCode、codexExisting 或 generic，不能是 vscode。" +
             of("install")},
        {{"reference", "--version", "v1", "r1"}, "reference 需要选项 --kind。" + of("reference")},
        {{"reference", "--kind", "skill", "r1"}, "reference 需要选项 --version。" + of("reference")},
        {{"reference", "--kind", "video", "--version", "v1", "r1"},
         "选项 --kind 的取值只能是 skill 或 prompt，不能是 video。" + of("reference")},
        {{"verify"}, "请给出 FOLDER 或 --all，二者选一。" + of("verify")},
        {{"verify", "--all", "x"}, "请给出 FOLDER 或 --all，二者选一。" + of("verify")},
        {{"list", "x"}, "多余的参数 x。" + of("list")},
        {{"help", "install", "show"}, "多余的参数 show。" + of("help")},
        // A word from the catalogue or the shell cannot rewrite the terminal.
        {{"fi\x1b[2Jnd"}, "没有子命令 fi\uFFFD[2Jnd。" + general},
    };
    for (const auto& [arguments, error] : cases) {
        // The first row has no arguments at all, so the whole list is printed as the label instead
        // of its last word.
        SCOPED_TRACE(testing::PrintToString(arguments));
        const auto outcome = runSkill(arguments);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        // The whole of standard error is compared, so a second line or a progress text would fail
        // too. For "find pdf" it is the program's name, the unknown word and the general hint,
        // closed by one newline.
        EXPECT_EQ(outcome.err, "ostrel-skill：" + error + "\n");
    }
}

// Help is asked for, so it goes to standard output with status 0, even on a line that is otherwise wrong.
TEST(CommandLine, PrintsHelpOnStandardOutput) {
    struct Case {
        std::vector<std::string> arguments;
        std::string firstLine;
        std::string contains;
    };
    const std::string overview =
        "ostrel-skill：在终端中查找资源库的 Skill 与 Prompt，并把 Skill 安装到本地 AI 工具。";
    const std::string install = "用法：ostrel-skill install [--version V] [--host HOST] [--dir DIR] [--yes] "
                                "[--json] [--refuse-hidden] [--skip-hidden] ID";
    // The usage line writes its options in brackets, as in "[--dir DIR]". The two spaces before
    // and the one after "  --dir DIR " therefore match only the option's own line further down.
    // "vscode" is a host that install refuses, yet -h on the same line still prints the page.
    const Case cases[] = {
        {{"--help"}, overview, "  ostrel-skill install [--version V]"},
        {{"-h"}, overview, "  ostrel-skill verify [--json] (FOLDER | --all)\n"},
        {{"help"}, overview, "ostrel-skill help COMMAND"},
        {{"help", "install"}, install, "  --dir DIR "},
        {{"install", "--help"}, install, "  --host HOST "},
        {{"install", "-h", "--host", "vscode"}, install, "  --yes "},
        {{"search", "--help"},
         "用法：ostrel-skill search [--type skill|prompt] [--priority] [--json] TEXT",
         "  --type TYPE "},
        {{"help", "--help"}, overview, "用法："},
    };
    for (const auto& [arguments, firstLine, contains] : cases) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const auto outcome = runSkill(arguments);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.out.substr(0, outcome.out.find('\n')), firstLine);
        EXPECT_NE(outcome.out.find(contains), std::string::npos) << outcome.out;
    }
    // "--" ends the options: a text that reads "--help" is searched for, not a request for help.
    const auto text = runSkill({"explain", "--", "--help"});
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(ordered_json::parse(text.out)["text"], "--help");
}

} // namespace
} // namespace ostrel
