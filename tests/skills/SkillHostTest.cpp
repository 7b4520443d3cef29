/*
 * Pins down how SkillHost turns a host id into folders. Lookups by id go through one table, and an
 * id the table lacks behaves as "generic". The tests follow the order in which a folder is chosen:
 * the home folder gives the chooser its start, the picked folder is turned into a target, and the
 * target must then pass the folder rule. The cases are plain tables of inputs and expected
 * results. Only the home folder test touches shared state, the HOME variable of the process, and
 * it puts the old value back.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "skills/SkillHost.h"

namespace ostrel {
namespace {

TEST(SkillHost, TableNamesEachHostAndItsFolderWithCodexFirst) {
    const auto hosts = SkillHost::all();
    // Must stop the test on a mismatch: the loop below indexes `expected` by the size of `hosts`,
    // and a fifth host would read past its four rows.
    ASSERT_EQ(hosts.size(), 4u);
    const std::string expected[4][3] = {{"codex", "Codex", ".agents/skills"},
                                        {"claudeCode", "Claude Code", ".claude/skills"},
                                        {"codexExisting", "Codex（已有目录）", ".codex/skills"},
                                        {"generic", "自定义", "skills"}};
    for (std::size_t index = 0; index < hosts.size(); ++index) {
        EXPECT_EQ(hosts[index].id, expected[index][0]);
        EXPECT_EQ(hosts[index].label, expected[index][1]);
        EXPECT_EQ(hosts[index].folder, expected[index][2]);
    }
}

TEST(SkillHost, UnknownIdCountsAsGeneric) {
    // Ids match whole and by case: "Codex" is a label, not an id, and "claude" is only the
    // beginning of "claudeCode".
    for (const std::string id : {"", "Codex", "claude", "vscode"}) {
        EXPECT_EQ(SkillHost::canonical(id), "generic") << id;
        EXPECT_EQ(SkillHost::recommended(id), "skills") << id;
        // "skills" is still recommended for such an id, but it names no place below the home
        // folder, so the chooser gets no start.
        EXPECT_EQ(SkillHost::startFolder(id, "/home/u"), std::nullopt) << id;
    }
    EXPECT_EQ(SkillHost::canonical("claudeCode"), "claudeCode");
    EXPECT_EQ(SkillHost::recommended("codexExisting"), ".codex/skills");
}

TEST(SkillHost, ChooserStartsInRecommendedFolderOnlyWhenHomeIsKnown) {
    EXPECT_EQ(SkillHost::startFolder("codex", "/home/u"), std::filesystem::path("/home/u/.agents/skills"));
    EXPECT_EQ(SkillHost::startFolder("claudeCode", "/home/u"),
              std::filesystem::path("/home/u/.claude/skills"));
    EXPECT_EQ(SkillHost::startFolder("claudeCode", std::nullopt), std::nullopt);
    EXPECT_EQ(SkillHost::startFolder("generic", "/home/u"), std::nullopt);
}

TEST(SkillHost, HomeFolderIsHomeElseTheUserDatabase) {
    const char* saved = getenv("HOME");
    // Copied before the loop, since setenv and unsetenv may invalidate the text that getenv
    // returned. Afterwards `saved` only tells whether HOME was set at all.
    const std::string previous = saved ? saved : "";
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    // Copied as well: getpwuid returns static storage that a later lookup may overwrite.
    const std::filesystem::path database = entry->pw_dir;
    struct Case {
        const char* home; // null: unset
        std::filesystem::path expected;
    };
    // An absolute HOME wins even if no such folder exists; a relative or unset one gives way to
    // the user database.
    const Case cases[] = {
        {"/nonexistent/elsewhere", "/nonexistent/elsewhere"},
        {"relative/home", database},
        {"", database},
        {nullptr, database},
    };
    for (const auto& [home, expected] : cases) {
        SCOPED_TRACE(home ? home : "(unset)");
        if (home)
            setenv("HOME", home, 1);
        else
            unsetenv("HOME");
        EXPECT_EQ(SkillHost::homeFolder(), expected);
    }
    // Reached even when a case fails, because EXPECT_EQ lets the loop go on; later tests in this
    // process see the old HOME.
    if (saved)
        setenv("HOME", previous.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST(SkillHost, PickingParentOfSkillsFolderTargetsSkillsInsideIt) {
    struct Case {
        const char* picked;
        const char* host;
        const char* target;
    };
    // "skills" is added only when the last component is the parent in the host's own
    // recommendation: for "claudeCode", /home/u/.claude becomes /home/u/.claude/skills, while
    // /home/u/Desktop stays as picked.
    const Case cases[] = {
        {"/home/u/.claude", "claudeCode", "/home/u/.claude/skills"},
        {"/home/u/.claude/", "claudeCode", "/home/u/.claude/skills"},
        {"/home/u/.agents", "codex", "/home/u/.agents/skills"},
        {"/home/u/.codex", "codexExisting", "/home/u/.codex/skills"},
        {"/home/u/.claude/skills", "claudeCode", "/home/u/.claude/skills"},
        {"/home/u/Desktop", "claudeCode", "/home/u/Desktop"},
        // Another host's parent folder is taken as picked and then refused by the folder rule.
        {"/home/u/.agents", "claudeCode", "/home/u/.agents"},
        // "generic" suggests nothing, so nothing is added either.
        {"/home/u/skills", "generic", "/home/u/skills"},
        {"/home/u/.claude", "generic", "/home/u/.claude"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SkillHost::targetFolder(c.picked, c.host), std::filesystem::path(c.target))
            << c.picked << " for " << c.host;
}

TEST(SkillHost, FolderRuleAcceptsOnlyTheHostsSkillsFolder) {
    struct Case {
        const char* folder;
        const char* host;
        const char* refusal; // nullptr when accepted
    };
    // The refusals differ only in the folder they name, which is the one recommended for the host.
    const char* claude = "请选择 .claude/skills 目录本身。其他宿主可选择「自定义」后指定 skills 目录。";
    const char* codex = "请选择 .agents/skills 目录本身。其他宿主可选择「自定义」后指定 skills 目录。";
    const char* generic = "请选择 skills 目录本身。其他宿主可选择「自定义」后指定 skills 目录。";
    // Whole trailing components count, not the end of the text: /home/u/my.claude/skills ends in
    // ".claude/skills" but is refused. What stands before them is free, so
    // /srv/other/.claude/skills passes.
    const Case cases[] = {
        {"/home/u/.claude/skills", "claudeCode", nullptr},
        {"/home/u/.claude/skills/", "claudeCode", nullptr},
        {"/srv/other/.claude/skills", "claudeCode", nullptr},
        {"/home/u/Desktop", "claudeCode", claude},
        {"/home/u/.claude", "claudeCode", claude},
        {"/home/u/.agents/skills", "claudeCode", claude},
        {"/home/u/my.claude/skills", "claudeCode", claude},
        {"/home/u/.claude/skills/pdf", "claudeCode", claude},
        {"/home/u/.agents/skills", "codex", nullptr},
        {"/home/u/.codex/skills", "codex", codex},
        {"/home/u/.codex/skills", "codexExisting", nullptr},
        {"/home/u/skills", "generic", nullptr},
        {"/opt/tools/anything/skills", "generic", nullptr},
        {"/home/u/.claude/skills", "generic", nullptr},
        {"/home/u/Skills", "generic", generic},
        {"/home/u/skills-old", "generic", generic},
        {"/home/u/skills", "unknownHost", nullptr},
    };
    for (const auto& c : cases) {
        const auto checked = SkillHost::checkFolder(c.folder, c.host);
        if (!c.refusal) {
            EXPECT_TRUE(checked.has_value()) << c.folder << " for " << c.host;
            continue;
        }
        // Ends the test if the folder was accepted, because the next line reads an error that
        // would not exist.
        ASSERT_FALSE(checked.has_value()) << c.folder << " for " << c.host;
        EXPECT_EQ(checked.error(), Failure::message(c.refusal)) << c.folder << " for " << c.host;
    }
}

} // namespace
} // namespace ostrel
