/*
 * Builds small git repositories, exports single commits as archives and checks what
 * SkillPackage::archive returns for them. A test first writes files into the repository, then
 * commits, and then hands the archive bytes over with the repository, folder, commit and Skill
 * name they are supposed to match. Success is judged by the file map and the executable set,
 * refusal by the exact user-facing message, so a package refused under the wrong rule also fails
 * the test. Several tests place the same offending entry first outside the Skill folder and then
 * inside it, since only the second may cause a refusal.
 */
#include <gtest/gtest.h>

#include "support/RefusalRule.h"

#include "GitRepository.h"
#include "TarBuilder.h"
#include "skills/SkillPackage.h"

namespace ostrel {
namespace {

using test::GitRepository;
using test::skillFile;
using test::TarBuilder;

const std::string archiveMessage = "归档损坏、版本不符或格式不受支持，已停止安装。";
const std::string unsafeMessage = "Skill 包含隐藏文件、链接或不安全的路径。";
const std::string limitMessage = "Skill 超过文件数量或大小限制。";
const std::string inflatedMessage = "仓库解压后超过 64 MB，已停止安装。";

// Checks that a read was refused and that the refusal carries exactly `message`. ASSERT_FALSE
// leaves only this helper, not the calling test, but that is enough to keep error() from being
// reached on a success. `what` tells apart several refusals within one test.
void expectFailure(const Result<SkillPackage>& result, const std::string& message,
                   const std::string& what = {}) {
    ASSERT_FALSE(result) << what << ": accepted with " << result->files.size() << " files";
    EXPECT_EQ(test::ruleOf(result.error()), Failure::message(message)) << what;
}

// A repository "owner/tools" holding a Skill "pdf-tools" in skills/pdf and a few other files.
class GitArchive : public ::testing::Test {
protected:
    // Nothing is committed here: each test adds its own files first and then calls commit().
    // GoogleTest makes a new fixture for each test, so edits to `repo` do not carry over.
    void SetUp() override {
        repo.write("README.md", "# Tools\n");
        repo.write("skills/pdf/SKILL.md", skillFile("pdf-tools"));
        repo.write("skills/pdf/scripts/run.sh", "#!/bin/sh\necho run\n", true);
        repo.write("skills/pdf/docs/guide.md", "Guide\n");
        repo.write("skills/other/SKILL.md", skillFile("other"));
    }

    // Archives `commit` and reads it back under the same commit id, so a test changes just the
    // argument it is about. An empty `top` stands for the matching top folder, "tools-" plus the
    // commit; another value makes the folder disagree with "owner/tools".
    Result<SkillPackage> read(const std::string& commit, const std::string& path = "skills/pdf",
                              const std::string& name = "pdf-tools", const std::string& top = {}) {
        const auto data = repo.archive(commit, top.empty() ? "tools-" + commit : top);
        return SkillPackage::archive(data, "owner/tools", path, commit, name);
    }

    GitRepository repo;
};

TEST_F(GitArchive, ReadsOnlyTheSkillFolderAtTheCommit) {
    const auto commit = repo.commit();
    const auto package = read(commit);
    ASSERT_TRUE(package) << package.error().description();
    // Paths are relative to the Skill folder: "skills/pdf/docs/guide.md" becomes "docs/guide.md".
    // README.md and skills/other are in the archive too and must not show up.
    const SkillPackage expected{"pdf-tools",
                                "owner/tools",
                                "skills/pdf",
                                commit,
                                {{"SKILL.md", skillFile("pdf-tools")},
                                 {"docs/guide.md", "Guide\n"},
                                 {"scripts/run.sh", "#!/bin/sh\necho run\n"}},
                                {"scripts/run.sh"}};
    EXPECT_EQ(*package, expected);
}

TEST_F(GitArchive, ReadsASkillAtTheRepositoryRoot) {
    // A repository of its own is needed because the fixture's has no SKILL.md at its root. read()
    // archives the fixture's repository, so the call is spelled out below.
    GitRepository root;
    root.write("SKILL.md", skillFile("root-skill"));
    root.write("notes/a.txt", "a");
    const auto commit = root.commit();
    const auto package = SkillPackage::archive(root.archive(commit, "tools-" + commit), "owner/tools", "",
                                               commit, "root-skill");
    ASSERT_TRUE(package) << package.error().description();
    EXPECT_EQ(package->files, (std::map<std::string, std::string>{{"SKILL.md", skillFile("root-skill")},
                                                                  {"notes/a.txt", "a"}}));
}

TEST_F(GitArchive, ReadsLongPathsThroughPrefixFieldAndPaxRecords) {
    // 150 bytes split by git into the ustar prefix and name fields; a 120-byte component cannot be split and
    // takes a pax path record.
    const std::string split = std::string(60, 'a') + "/" + std::string(60, 'b') + "/" + std::string(28, 'c');
    // 123 bytes with the extension, more than the 100 bytes of the ustar name field, and there is
    // no slash to split at.
    const std::string component = std::string(120, 'd') + ".md";
    repo.write("skills/pdf/" + split, "split");
    repo.write("skills/pdf/" + component, "pax");
    // The last component alone has 200 bytes, so this path does not fit the ustar fields either,
    // and its directory is long as well.
    repo.write("skills/pdf/" + std::string(200, 'e') + "/" + std::string(200, 'f'), "deep");
    const auto commit = repo.commit();
    const auto tar = repo.archive(commit, "tools-" + commit, "tar");
    // Proves that the archive really holds a pax path record. Without this the test could pass
    // while never touching that branch of the reader.
    ASSERT_NE(tar.find(" path=tools-" + commit + "/skills/pdf/" + component), std::string::npos);
    const auto package = read(commit);
    ASSERT_TRUE(package) << package.error().description();
    EXPECT_EQ(package->files.at(split), "split");
    EXPECT_EQ(package->files.at(component), "pax");
    EXPECT_EQ(package->files.at(std::string(200, 'e') + "/" + std::string(200, 'f')), "deep");
}

TEST_F(GitArchive, SkipsLinksOutsideTheSkillFolderAndRefusesThemInside) {
    repo.link("skills/other/link", "../pdf/SKILL.md");
    repo.link("escape", "/etc/passwd");
    auto commit = repo.commit();
    EXPECT_TRUE(read(commit));

    // The target is an ordinary file of the same repository, so the refusal is for the link itself
    // and not for where it leads.
    repo.link("skills/pdf/link", "../../README.md");
    commit = repo.commit();
    expectFailure(read(commit), unsafeMessage);
}

TEST_F(GitArchive, RefusesPathsThatRepeatIgnoringCase) {
    // The fixture already has docs/guide.md, so this file differs from the directory "docs" in
    // case only.
    repo.write("skills/pdf/Docs", "file");
    expectFailure(read(repo.commit()), unsafeMessage, "directory docs/ and file Docs");
    // Has to go before the second case, which expects the same message and would otherwise be
    // refused for the old clash.
    repo.remove("skills/pdf/Docs");
    repo.write("skills/pdf/Readme.md", "a");
    repo.write("skills/pdf/README.md", "b");
    expectFailure(read(repo.commit()), unsafeMessage, "Readme.md and README.md");
}

TEST_F(GitArchive, RefusesHiddenFilesInTheSkillFolder) {
    repo.write("skills/other/.DS_Store", "x");
    EXPECT_TRUE(read(repo.commit()));
    repo.write("skills/pdf/.DS_Store", "x");
    expectFailure(read(repo.commit()), unsafeMessage);
}

TEST_F(GitArchive, RefusesAnotherCommitOrRepository) {
    const auto first = repo.commit();
    repo.write("skills/pdf/new.md", "new");
    const auto second = repo.commit();
    // The archive of the second commit, presented as the first: its top folder and global header differ.
    const auto data = repo.archive(second, "tools-" + first);
    // The top folder already carries the first commit's name, so the mismatch has to come from the
    // commit id that `git archive` records in the global header.
    expectFailure(SkillPackage::archive(data, "owner/tools", "skills/pdf", first, "pdf-tools"),
                  archiveMessage, "another commit");
    expectFailure(read(first, "skills/pdf", "pdf-tools", "gadgets-" + first), archiveMessage,
                  "another repository");
}

// The top folder may differ from the repository name in case, here "Tools-" for "owner/tools". The
// Skill folder gets no such leeway: "Skills/pdf" matches no entry and ends as a missing SKILL.md.
TEST_F(GitArchive, MatchesTheTopFolderIgnoringCaseButTheSkillFolderWithCase) {
    const auto commit = repo.commit();
    EXPECT_TRUE(read(commit, "skills/pdf", "pdf-tools", "Tools-" + commit));
    expectFailure(read(commit, "Skills/pdf"), "未找到有效的 SKILL.md。");
}

TEST_F(GitArchive, PassesNameMismatchAndMissingSkillFileThrough) {
    const auto commit = repo.commit();
    expectFailure(read(commit, "skills/pdf", "other"), "SKILL.md 的名称与所选 Skill 不一致。");
    // "skills" exists but has no SKILL.md directly inside; the ones further down in skills/pdf and
    // skills/other do not count.
    expectFailure(read(commit, "skills"), "未找到有效的 SKILL.md。");
    expectFailure(read(commit, "skills/missing"), "未找到有效的 SKILL.md。");
}

TEST_F(GitArchive, RefusesGitLfsPointersInTheSkillFolder) {
    // Git LFS commits this short text in place of the real file, so an archive would deliver the
    // pointer and not the content.
    const std::string pointer = "version https://git-lfs.github.com/spec/v1\noid sha256:0123\nsize 1000\n";
    repo.write("big.bin", pointer);
    EXPECT_TRUE(read(repo.commit()));
    repo.write("skills/pdf/big.bin", pointer);
    expectFailure(read(repo.commit()), archiveMessage);
}

TEST_F(GitArchive, HoldsTheFileCountAndSizeLimitsExactly) {
    // 159 files plus SKILL.md make 160 once scripts and docs are gone. The loop ends at 158.md, so
    // 159.md below is a new file, the 161st.
    for (int i = 0; i < 159; ++i) {
        repo.write("skills/pdf/many/" + std::to_string(i) + ".md", "x");
    }
    repo.remove("skills/pdf/scripts");
    repo.remove("skills/pdf/docs");
    auto package = read(repo.commit());
    ASSERT_TRUE(package) << package.error().description();
    EXPECT_EQ(package->files.size(), 160u);
    repo.write("skills/pdf/many/159.md", "x");
    expectFailure(read(repo.commit()), limitMessage, "161 files");
}

TEST_F(GitArchive, HoldsTheFileAndTotalSizeLimitsExactly) {
    const auto skillSize = skillFile("pdf-tools").size();
    repo.remove("skills/pdf/scripts");
    repo.remove("skills/pdf/docs");
    repo.write("skills/pdf/a.bin", std::string(SkillPackage::maxFileSize, 'a'));
    repo.write("skills/pdf/b.bin", std::string(SkillPackage::maxFileSize, 'b'));
    repo.write("skills/pdf/c.bin", std::string(SkillPackage::maxFileSize, 'c'));
    // Leaves room for SKILL.md: three full files, this one and SKILL.md add up to exactly four
    // times maxFileSize, the 8 MB total. One more byte in e.bin is then too much.
    repo.write("skills/pdf/d.bin", std::string(SkillPackage::maxFileSize - skillSize, 'd'));
    auto package = read(repo.commit());
    ASSERT_TRUE(package) << package.error().description();
    repo.write("skills/pdf/e.bin", "e");
    expectFailure(read(repo.commit()), limitMessage, "8 MB + 1");
    repo.remove("skills/pdf/e.bin");
    repo.write("skills/pdf/d.bin", std::string(SkillPackage::maxFileSize + 1, 'd'));
    expectFailure(read(repo.commit()), limitMessage, "2 MB + 1");
}

TEST_F(GitArchive, StopsWhenCancelled) {
    const auto commit = repo.commit();
    std::stop_source stop;
    // Stop is requested before the read begins, so the outcome does not depend on timing. The
    // error must be a cancellation and not one of the refusal messages.
    stop.request_stop();
    const auto result = SkillPackage::archive(repo.archive(commit, "tools-" + commit), "owner/tools",
                                              "skills/pdf", commit, "pdf-tools", stop.get_token());
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().isCancelled());
}

} // namespace
} // namespace ostrel
