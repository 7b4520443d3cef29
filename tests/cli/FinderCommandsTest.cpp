// search, show, install and reference run as separate processes against the loopback catalogue and a
// fake GitHub serving a real git repository; the program reads its settings from OSTREL_SETTINGS like the
// application.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Program.h"
#include "PublishedSkill.h"

namespace ostrel {
namespace {

using nlohmann::ordered_json;
using test::FakeCatalog;
using test::runSkill;

// The names come back in the order the program wrote them, so the tests can pin a complete set of
// fields and its order with one comparison.
std::vector<std::string> keys(const ordered_json& object) {
    std::vector<std::string> names;
    for (const auto& item : object.items())
        names.push_back(item.key());
    return names;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, so a comparison with expected content fails instead of throwing.
std::string contentOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The tests start from one published Skill: r1, named pdf-tools, at version v1 in octo/tools. A
// test that changes `skill` hands it to the catalogue again with setGuide or add before it runs
// the program. A test that changes the repository's files also commits and publishes them, because
// the guide names the commit whose archive is fetched.
class FinderCommands : public test::PublishedSkill {
protected:
    // A failure: status 1, nothing on standard output, the message alone on the last line of stderr.
    static void expectFailure(const test::Outcome& outcome, const std::string& message) {
        // These are EXPECT checks, so a wrong status still shows the texts that came with it. Only
        // the last line of standard error is compared, because findings or hints may stand above
        // the message.
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.lastErrorLine(), message);
    }
};

TEST_F(FinderCommands, SearchPrintsTheMatchesAsJson) {
    const auto outcome = runSkill({"search", "--json", "pdf-tools"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const auto matches = ordered_json::parse(outcome.out);
    ASSERT_TRUE(matches.is_array());
    // Indexing a const array beyond its end is undefined, so the size is asserted before the first
    // match is read.
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(keys(matches[0]), (std::vector<std::string>{"id", "type", "name", "purpose", "currentVersionId",
                                                          "platformNote"}));
    EXPECT_EQ(matches[0]["id"], "r1");
    EXPECT_EQ(matches[0]["type"], "skill");
    EXPECT_EQ(matches[0]["name"], "pdf-tools");
    EXPECT_EQ(matches[0]["purpose"], "处理 PDF 文件");
    EXPECT_EQ(matches[0]["currentVersionId"], "v1");
    // The query names no host, so there is nothing to say about support. The next test names one.
    EXPECT_EQ(matches[0]["platformNote"], nullptr);
}

TEST_F(FinderCommands, SearchForAHostNotesItsSupport) {
    // The note needs both halves: the guide has a status for codex, and the text "codex 的
    // pdf-tools" names that host. The host's word does not keep pdf-tools from being found.
    skill.environments = {{{"id", "codex"}, {"status", "verified"}}};
    catalog->setGuide("r1", FakeCatalog::guideOf(skill));
    const auto outcome = runSkill({"search", "--json", "codex 的 pdf-tools"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(ordered_json::parse(outcome.out)[0]["platformNote"], "Codex 已验证");
}

TEST_F(FinderCommands, SearchPrintsEachMatchWithTheCommandThatTakesItFurther) {
    const auto outcome = runSkill({"search", "pdf-tools"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // The second line is a complete command with the version and the ID filled in. A prompt gets
    // `reference` in this place, since only a Skill can be installed.
    EXPECT_EQ(outcome.out, "pdf-tools  ·  处理 PDF 文件\n    ostrel-skill install --version v1 r1\n");
    EXPECT_EQ(outcome.err, ""); // no progress texts when standard error is not a terminal
}

TEST_F(FinderCommands, SearchTakesPromptsFromTheTextOrTheSwitch) {
    // The part before " · " becomes the name and the part after it the purpose, as the plain
    // output below shows.
    catalog->addPrompt("p1", "写作 · 润色文章");
    // The word "prompt" in the text selects the type and does not have to occur in the title.
    const auto fromText = runSkill({"search", "--json", "写作 prompt"});
    ASSERT_EQ(fromText.status, 0) << fromText.err;
    ASSERT_EQ(ordered_json::parse(fromText.out).size(), 1u);
    EXPECT_EQ(ordered_json::parse(fromText.out)[0]["id"], "p1");

    const auto fromSwitch = runSkill({"search", "--type", "prompt", "写作"});
    ASSERT_EQ(fromSwitch.status, 0) << fromSwitch.err;
    EXPECT_EQ(fromSwitch.out,
              "写作  ·  润色文章\n    ostrel-skill reference --kind prompt --version v1 p1\n");

    // A title without a purpose is said once.
    catalog->addPrompt("p2", "会议纪要速记 Prompt");
    const auto titleOnly = runSkill({"search", "--type", "prompt", "会议纪要"});
    ASSERT_EQ(titleOnly.status, 0) << titleOnly.err;
    EXPECT_EQ(titleOnly.out,
              "会议纪要速记 Prompt\n    ostrel-skill reference --kind prompt --version v1 p2\n");

    // The switch wins over the text. The same words found p1 above, but with --type skill no Skill
    // matches. Finding nothing is an answer and not a failure, so the status stays 0 and the
    // sentence goes to standard output.
    const auto skills = runSkill({"search", "--type", "skill", "写作 prompt"});
    ASSERT_EQ(skills.status, 0) << skills.err;
    EXPECT_EQ(skills.out, "没有找到匹配的 Skill。试试英文名称或更短的用途。\n");
}

TEST_F(FinderCommands, SearchKeepsTheCataloguesControlCharactersOffTheTerminal) {
    // The title carries an escape, a bell and U+009B, which is two bytes in UTF-8. The literal is
    // split before "2J" because a hexadecimal escape takes every hex digit that follows, and
    // "\x9B2" would be read as one number.
    catalog->addPrompt("p1", "写作 · \x1b]0;owned\x07润色\xC2\x9B"
                             "2J");
    const auto plain = runSkill({"search", "--type", "prompt", "写作"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    // Each control character becomes one U+FFFD, including the two-byte one. The printable rest,
    // such as "]0;owned", stays readable but no longer starts a terminal sequence.
    EXPECT_EQ(plain.out, "写作  ·  \uFFFD]0;owned\uFFFD润色\uFFFD2J\n"
                         "    ostrel-skill reference --kind prompt --version v1 p1\n");
    const auto json = runSkill({"search", "--type", "prompt", "--json", "写作"});
    ASSERT_EQ(json.status, 0) << json.err;
    // JSON output escapes instead of replacing. The raw escape and bell never reach the terminal,
    // and a program that parses the object still gets the exact title back.
    EXPECT_NE(json.out.find("\\u001b]0;owned\\u0007"), std::string::npos) << json.out;
    EXPECT_EQ(ordered_json::parse(json.out)[0]["purpose"], "\x1b]0;owned\x07润色\xC2\x9B"
                                                           "2J");
}

TEST_F(FinderCommands, SearchRefusesWhatTheFieldRefuses) {
    // One character over the limit of 80. A line break is refused with the same message, however
    // short the text is.
    expectFailure(runSkill({"search", std::string(81, 'a')}), "请用 80 个字以内的关键词描述需要的资源。");
    expectFailure(runSkill({"search", "pdf\ntools"}), "请用 80 个字以内的关键词描述需要的资源。");
    // Both texts were turned down before the catalogue was asked. A request count of zero is the
    // only trace that shows this, as the messages would read the same afterwards.
    EXPECT_EQ(server().requestCount(FakeCatalog::listPath()), 0u);
}

TEST_F(FinderCommands, SearchReportsAnUnavailableCatalogue) {
    // The body is valid JSON, so it is the status 500 alone that has to be taken as a failure.
    server().route(FakeCatalog::listPath(), test::TestServer::reply(500, "{}"));
    expectFailure(runSkill({"search", "pdf-tools"}), "资源库暂时不可用，请检查网络后重试。");
}

TEST_F(FinderCommands, ShowPrintsTheGuideAndTheVerifiedFiles) {
    // The version given has to be the one the guide describes. With v1 it is;
    // ShowReportsTheGuidesOwnFailures asks for v0 and is refused.
    const auto outcome = runSkill({"show", "--version", "v1", "--json", "r1"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const auto shown = ordered_json::parse(outcome.out);
    EXPECT_EQ(keys(shown), (std::vector<std::string>{"guide", "files", "findings", "findingsOmitted"}));
    EXPECT_EQ(keys(shown["guide"]), (std::vector<std::string>{"id", "name", "displayName", "versionId",
                                                              "repository", "path", "commit", "security"}));
    EXPECT_EQ(shown["guide"]["id"], "r1");
    EXPECT_EQ(shown["guide"]["name"], "pdf-tools");
    EXPECT_EQ(shown["guide"]["displayName"], "PDF 工具");
    EXPECT_EQ(shown["guide"]["versionId"], "v1");
    EXPECT_EQ(shown["guide"]["repository"], "octo/tools");
    EXPECT_EQ(shown["guide"]["path"], "pdf");
    EXPECT_EQ(shown["guide"]["commit"], commit);
    // ordered_json compares objects with their order, so "status" has to stand before "warnings"
    // here as well as in the output.
    EXPECT_EQ(shown["guide"]["security"],
              ordered_json({{"status", "passed"}, {"warnings", ordered_json::array({"读取本地文件"})}}));
    EXPECT_EQ(shown["files"], ordered_json::array({"SKILL.md", "scripts/run.sh"}));
    EXPECT_EQ(shown["findings"],
              ordered_json::parse(R"([{"file": "scripts/run.sh", "line": 1, "kind": "executable",
                                                         "detail": "可执行位，#!/bin/sh"}])"));
    // Zero says that the list above is complete.
    EXPECT_EQ(shown["findingsOmitted"], 0);
}

TEST_F(FinderCommands, ShowPrintsTheDetailForPeople) {
    // No --version here: the option may be left out, and the commit printed is the one the guide
    // names. The text holds the same facts as the JSON form, with the findings marked as advice.
    const auto outcome = runSkill({"show", "r1"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "PDF 工具（pdf-tools）\n"
                           "仓库：octo/tools\n"
                           "目录：pdf\n"
                           "提交：" +
                               commit +
                               "\n"
                               "安全检查：通过\n"
                               "  ! 读取本地文件\n"
                               "文件（2）：\n"
                               "  SKILL.md\n"
                               "  scripts/run.sh\n"
                               "内容检查（仅供参考，不影响安装）：\n"
                               "  发现 1 个可执行文件：scripts/run.sh 第 1 行\n"
                               "  明细：\n"
                               "    scripts/run.sh 第 1 行：可执行文件 可执行位，#!/bin/sh\n");
}

TEST_F(FinderCommands, ShowsProgressWhenAPersonWatchesTheTerminal) {
    // With standard error on a terminal the progress texts appear, while standard output stays a
    // single JSON document. The same command through a pipe prints no progress.
    const auto outcome = runSkill({"show", "--json", "r1"}, test::ErrorOutput::terminal);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "正在核对来源与版本…\n正在读取指定版本的文件…\n");
    EXPECT_EQ(ordered_json::parse(outcome.out)["files"].size(), 2u);

    // Only the first progress text is printed. The version is compared with the guide before any
    // file is fetched, so the run ends before the second step.
    const auto failed = runSkill({"show", "--version", "v0", "r1"}, test::ErrorOutput::terminal);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "正在核对来源与版本…\n这个版本已更新或停止公开。请回到资源库重新选择。\n");
}

TEST_F(FinderCommands, ShowReportsTheGuidesOwnFailures) {
    expectFailure(runSkill({"show", "--version", "v0", "r1"}),
                  "这个版本已更新或停止公开。请回到资源库重新选择。");
    // An ID with a dot is malformed and is refused as such. "missing" is well formed but unknown,
    // and gets a message that leads back to search.
    expectFailure(runSkill({"show", "r.1"}), "无法识别这项资源。");
    expectFailure(runSkill({"show", "missing"}),
                  "没有找到 ID 为 missing 的资源。可用 ostrel-skill search 查找。");
    // The guide is still served and only the archive answers 429, so this failure comes from
    // reading the files, not from the catalogue.
    github->status(test::FakeGitHub::archivePath("octo/tools", commit), 429);
    expectFailure(runSkill({"show", "r1"}), "GitHub 暂时限制访问，请稍后重试。");
}

TEST_F(FinderCommands, InstallWritesTheSkillOnceAndRefusesASecondCopy) {
    const test::TemporaryFolder home;
    // Nothing has created this folder yet. The installer makes the missing levels itself, so a
    // first installation needs no preparation.
    const auto folder = home.path() / ".agents/skills";
    const auto first = runSkill({"install", "--dir", folder.string(), "--json", "r1"});
    ASSERT_EQ(first.status, 0) << first.err;
    const auto installed = ordered_json::parse(first.out);
    EXPECT_EQ(keys(installed), (std::vector<std::string>{"installed", "skipped", "findings"}));
    EXPECT_EQ(installed["installed"], (folder / "pdf-tools").string());
    // The one finding is the executable script. Without --refuse-hidden or a guide that needs
    // attention, it does not hold up the installation.
    EXPECT_EQ(installed["findings"].size(), 1u);
    EXPECT_EQ(contentOf(folder / "pdf-tools/SKILL.md"), test::skillFile("pdf-tools"));
    EXPECT_EQ(contentOf(folder / "pdf-tools/scripts/run.sh"), "#!/bin/sh\necho pdf\n");

    // The temporary stream is closed at the end of this statement, so the edit is on disk before
    // the second run starts. The edited text then shows whether the refused run touched the file.
    std::ofstream(folder / "pdf-tools/SKILL.md") << "edited by the user";
    const auto second = runSkill({"install", "--dir", folder.string(), "r1"});
    expectFailure(second, "同名 Skill 已存在，为保护原文件未覆盖。");
    EXPECT_EQ(contentOf(folder / "pdf-tools/SKILL.md"), "edited by the user");
    // Only the installed Skill is left: no staging folder of the refused copy.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

TEST_F(FinderCommands, InstallShowsTheScanAndRefusesHiddenTextOnlyWhenAsked) {
    // The two four-byte characters are U+E0041 and U+E0042, invisible tag characters that mirror A
    // and B. "Be helpful." is 11 characters long, so the report has to name column 12, a count of
    // 2 and the spelling "AB".
    repository.write("pdf/notes.md", "Be helpful." + std::string("\xF3\xA0\x81\x81\xF3\xA0\x81\x82") + "\n");
    // The new commit goes to both sides: the catalogue's guide names it and the fake GitHub serves
    // its archive. Renewing only one of them would leave the guide pointing at content without the
    // hidden text.
    skill.commit = repository.commit();
    catalog->add(skill);
    github->publish("octo/tools", repository.folder());
    const test::TemporaryFolder home;
    const auto folder = home.path() / ".agents/skills";

    const auto refused = runSkill({"install", "--refuse-hidden", "--dir", folder.string(), "r1"});
    expectFailure(
        refused,
        "安装包中有看不见的文字（隐藏字符、双向控制字符或词内零宽字符），已停止安装，未写入任何文件。");
    // The findings are printed above the refusal, so a person sees which file stopped the
    // installation. expectFailure has already checked that the refusal itself is the last line.
    EXPECT_NE(refused.err.find("  发现 1 处隐藏字符：notes.md 第 1 行\n"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("notes.md 第 1 行：隐藏字符 第 12 列起 2 个，拼出 \"AB\"\n"),
              std::string::npos);
    // The check is on .agents, one level above the target, so a folder created and left empty
    // would be noticed too.
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".agents"));

    // Without the switch the findings are advice: shown on standard error, and the Skill is written.
    const auto advised = runSkill({"install", "--dir", folder.string(), "r1"});
    ASSERT_EQ(advised.status, 0) << advised.err;
    EXPECT_EQ(advised.out, (folder / "pdf-tools").string() + "\n");
    EXPECT_NE(advised.err.find("  发现 1 处隐藏字符：notes.md 第 1 行\n"), std::string::npos) << advised.err;
    EXPECT_TRUE(std::filesystem::exists(folder / "pdf-tools/notes.md"));
}

TEST_F(FinderCommands, InstallPrintsTheGuidesWarningsAndAsksAPersonFirst) {
    // "attention" is the state that leads to a question. The warning text itself is the one the
    // guide had under "passed" in the show tests.
    skill.security = "attention";
    catalog->setGuide("r1", FakeCatalog::guideOf(skill));
    const test::TemporaryFolder home;
    const auto folder = home.path() / ".agents/skills";
    const std::string warnings = "安全检查：需要留意\n  ! 读取本地文件\n";

    // A script is not asked: it is told on standard error.
    const auto scripted = runSkill({"install", "--dir", folder.string(), "r1"});
    ASSERT_EQ(scripted.status, 0) << scripted.err;
    EXPECT_NE(scripted.err.find(warnings), std::string::npos) << scripted.err;
    // The next runs need an empty start. An installed copy would be refused as a duplicate, and
    // the check that a "no" writes nothing would find this copy instead.
    std::filesystem::remove_all(folder);

    // A person on a terminal is asked, and "no" (or just Return) writes nothing.
    for (const std::string answer : {"n\n", "\n"}) {
        // runSkill only returns once the program has ended. RunningSkill keeps it alive, so an
        // answer can be typed before finish() collects the outcome.
        test::RunningSkill declined({"install", "--dir", folder.string(), "r1"}, test::ErrorOutput::terminal);
        declined.type(answer);
        const auto outcome = declined.finish();
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, "");
        // The warnings come directly before the question, so the person has read them when asked.
        // The capital N marks "no" as the answer to a bare Return.
        EXPECT_NE(outcome.err.find(warnings + "这个 Skill 的安装指南需要留意，仍要安装吗？[y/N] "),
                  std::string::npos)
            << outcome.err;
        // (The answer's echo ends the question's line on a person's terminal.)
        EXPECT_TRUE(outcome.err.ends_with("[y/N] 未安装，没有写入任何文件。\n")) << outcome.err;
        EXPECT_FALSE(std::filesystem::exists(folder));
    }

    test::RunningSkill accepted({"install", "--dir", folder.string(), "r1"}, test::ErrorOutput::terminal);
    accepted.type("y\n");
    const auto yes = accepted.finish();
    ASSERT_EQ(yes.status, 0) << yes.err;
    EXPECT_EQ(yes.out, (folder / "pdf-tools").string() + "\n");
    // Removed again, because --yes answers the question but does not allow an existing copy to be
    // overwritten.
    std::filesystem::remove_all(folder);

    // --yes answers beforehand.
    const auto given =
        runSkill({"install", "--yes", "--dir", folder.string(), "r1"}, test::ErrorOutput::terminal);
    ASSERT_EQ(given.status, 0) << given.err;
    // The question is left out, but the warnings are still printed: --yes gives consent without
    // silencing the guide.
    EXPECT_EQ(given.err.find("仍要安装吗"), std::string::npos) << given.err;
    EXPECT_NE(given.err.find(warnings), std::string::npos) << given.err;
}

// The path ends in "skills", which the generic host demands, so the run gets past the check of the
// name and fails at the writing itself. The message then has to name the folder, whatever reason
// the system gave.
TEST_F(FinderCommands, InstallNamesTheFolderItCouldNotWrite) {
    // Not writable even for root: a folder of the kernel's own file system.
    const auto outcome = runSkill({"install", "--host", "generic", "--dir", "/proc/self/skills", "r1"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find("安装目录：/proc/self/skills\n"), std::string::npos) << outcome.err;
}

TEST_F(FinderCommands, InstallIntoTheParentOfTheHostsSkillsFolder) {
    const test::TemporaryFolder home;
    // Only .claude exists, not the skills folder inside it. Naming the parent is enough for the
    // installer to add "skills" and create it.
    std::filesystem::create_directories(home.path() / ".claude");
    const auto outcome =
        runSkill({"install", "--host", "claudeCode", "--dir", (home.path() / ".claude").string(), "r1"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, (home.path() / ".claude/skills/pdf-tools").string() + "\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(home.path() / ".claude/skills/pdf-tools/SKILL.md"));
}

TEST_F(FinderCommands, InstallTakesAFolderNamedWithDots) {
    // As a shell user names the folder they stand in: `--dir .`.
    const test::TemporaryFolder home;
    // The path printed has no trailing dot, so a script gets the same text whichever way the
    // folder was named.
    const auto folder = home.path() / ".agents/skills";
    const auto outcome = runSkill({"install", "--dir", (folder / ".").string(), "r1"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, (folder / "pdf-tools").string() + "\n");

    std::filesystem::create_directories(home.path() / ".claude");
    // Both rules at once: the two dots are dropped first, and the .claude that remains is taken as
    // the parent of the skills folder.
    const auto parent =
        runSkill({"install", "--host", "claudeCode", "--dir", (home.path() / ".claude/./.").string(), "r1"});
    ASSERT_EQ(parent.status, 0) << parent.err;
    EXPECT_EQ(parent.out, (home.path() / ".claude/skills/pdf-tools").string() + "\n");

    // A step up is still refused as a path the installer does not follow.
    expectFailure(runSkill({"install", "--dir", (home.path() / "x/../.agents/skills").string(), "r1"}),
                  "请选择本机安装目录。");
}

TEST_F(FinderCommands, InstallRefusesAFolderTheHostDoesNotRead) {
    const test::TemporaryFolder home;
    // No --host is given, and the message speaks of codex: that is the default host, and its
    // folder rule applies.
    expectFailure(runSkill({"install", "--dir", (home.path() / "Desktop").string(), "r1"}),
                  "--host codex 的 --dir 须以 .agents/skills 结尾（或是其上一级 .agents）。"
                  "要装到其他名为 skills 的目录，请用 --host generic。");
    // The folder is called skills but does not lie in .claude. claudeCode refuses it, while the
    // generic host accepts this very folder at the end of the test.
    expectFailure(
        runSkill({"install", "--host", "claudeCode", "--dir", (home.path() / "skills").string(), "r1"}),
        "--host claudeCode 的 --dir 须以 .claude/skills 结尾（或是其上一级 .claude）。"
        "要装到其他名为 skills 的目录，请用 --host generic。");
    expectFailure(runSkill({"install", "--host", "generic", "--dir", (home.path() / "tools").string(), "r1"}),
                  "--dir 须是名为 skills 的目录，例如 ~/tools/skills。");
    EXPECT_FALSE(std::filesystem::exists(home.path() / "Desktop"));
    // Refused before anything is downloaded: neither the catalogue nor GitHub was asked.
    EXPECT_EQ(server().requestCount(FakeCatalog::guidePath("r1")), 0u);
    // Both counts have to be read before the next run. That one succeeds, so it asks the catalogue
    // and downloads the archive.
    EXPECT_EQ(server().requestCount(test::FakeGitHub::archivePath("octo/tools", commit)), 0u);
    // The slash at the end is accepted and does not show up in the printed path.
    const auto generic =
        runSkill({"install", "--host", "generic", "--dir", (home.path() / "skills").string() + "/", "r1"});
    EXPECT_EQ(generic.status, 0) << generic.err;
    EXPECT_EQ(generic.out, (home.path() / "skills/pdf-tools").string() + "\n");
}

TEST_F(FinderCommands, InstallRefusesAHostTheSkillDoesNotSupport) {
    const test::TemporaryFolder home;
    // The folder below is the right one for claudeCode, so the refusal can only come from the
    // guide's status for that host.
    skill.environments = {{{"id", "claudeCode"}, {"status", "unsupported"}}};
    catalog->setGuide("r1", FakeCatalog::guideOf(skill));
    const auto folder = home.path() / ".claude/skills";
    expectFailure(runSkill({"install", "--host", "claudeCode", "--dir", folder.string(), "r1"}),
                  "该资源不支持当前应用，请改选其他应用。");
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(FinderCommands, AnInterruptedInstallStopsQuietlyAndLeavesNothing) {
    const test::TemporaryFolder home;
    const auto folder = home.path() / ".agents/skills";
    const auto archive = test::FakeGitHub::archivePath("octo/tools", commit);
    // The archive never arrives, which holds the program in the middle of its download. Without
    // this it could finish before the signal is sent.
    github->stall(archive);
    test::RunningSkill running({"install", "--dir", folder.string(), "r1"});
    // The signal must not come before the program is at work. Waiting for the archive's request
    // shows that it has passed the guide, and the limit of 10 seconds keeps a broken run from
    // hanging the test.
    ASSERT_TRUE(server().waitForRequests(archive, 1, std::chrono::seconds(10)));
    running.signal(SIGINT);
    const auto outcome = running.finish();
    // 130 is 128 plus 2, the number of SIGINT, as shells report an interrupted command. The person
    // ended the run deliberately, so no error text follows.
    EXPECT_EQ(outcome.status, 130);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(FinderCommands, ReferencePrintsTheLabelAndTheLink) {
    // The prompt is published as v2, so that v2 is accepted below and v1 counts as outdated.
    catalog->addPrompt("p1", "写作 · 润色文章", "v2");
    const auto forSkill = runSkill({"reference", "--kind", "skill", "--version", "v1", "r1"});
    ASSERT_EQ(forSkill.status, 0) << forSkill.err;
    // The first line is the label with name and repository, the second the link. The link carries
    // the version, so it refers to the text that was checked.
    EXPECT_EQ(forSkill.out, "参考方法：pdf-tools · octo/tools\n" + server().origin() +
                                "/community/skills/r1?versionId=v1\n");
    const auto forPrompt = runSkill({"reference", "--kind", "prompt", "--version", "v2", "p1"});
    ASSERT_EQ(forPrompt.status, 0) << forPrompt.err;
    // A prompt has no repository, so a source name stands in that place, after the complete title.
    // The path changes from skills to prompts.
    EXPECT_EQ(forPrompt.out, "参考方法：写作 · 润色文章 · 维莫奥屿\n" + server().origin() +
                                 "/community/prompts/p1?versionId=v2\n");
    expectFailure(runSkill({"reference", "--kind", "prompt", "--version", "v1", "p1"}),
                  "该提示词已更新或停止公开，请重新查找。");
    // "v.1" is not a well-formed version and gets its own message. The v1 asked for above is well
    // formed but no longer the published one.
    expectFailure(runSkill({"reference", "--kind", "skill", "--version", "v.1", "r1"}),
                  "无法核对来源版本，请回到资源库重新选择。");
}

} // namespace
} // namespace ostrel
