/*
 * Checks SkillPackage::fetch and read against a real git repository that a loopback server
 * presents as GitHub. A fetch takes one of two roads: a lower-case commit id downloads the
 * repository's archive, while another ref is resolved to a commit, whose tree is listed and whose
 * Skill files are then downloaded one by one. A typical test shapes the repository, publishes it,
 * replaces an answer where a fault is wanted, fetches, and compares the package or the refusal
 * with the requests the server recorded. Tampering has to follow publishing, because a new publish
 * puts the true answers back.
 */
#include <gtest/gtest.h>

#include "support/RefusalRule.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>

#include "GitRepository.h"
#include "base/HttpSession.h"
#include "skills/SkillPackage.h"
#include "support/FakeGitHub.h"
#include "support/TestSettings.h"

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using test::FakeGitHub;
using test::GitRepository;
using test::skillFile;
using test::TestServer;

const std::string repository = "owner/tools";
const std::string folder = "skills/pdf";

// The tests compare whole sentences, so rewording a refusal in the package fails here. The archive
// reader has sentences of its own, which the tests spell out where they need them.
struct Messages {
    static constexpr const char* invalidSource = "请核对 GitHub 仓库、Skill 目录和英文名称。";
    static constexpr const char* invalidRef = "请核对 GitHub 分支或提交版本。";
    static constexpr const char* notGitHub = "仅支持 GitHub 公开仓库。";
    static constexpr const char* redirected = "仓库发生重定向，请核对最新来源。";
    static constexpr const char* limited = "GitHub 暂时限制访问，请稍后重试。";
    static constexpr const char* unreadable = "无法读取公开仓库，请核对版本、路径或网络。";
    // Given when the announced length already exceeds the limit; tooLarge is for a body that
    // passes it while arriving.
    static constexpr const char* announcedTooLarge = "文件过大，已停止下载。";
    static constexpr const char* tooLarge = "文件超过大小限制。";
    static constexpr const char* unpinned = "无法锁定提交版本。";
    static constexpr const char* incompleteListing = "仓库文件清单不完整，已停止安装。";
    // Also the answer to two paths that differ only in case and to a malformed path such as
    // "a//b".
    static constexpr const char* unsafe = "目录包含隐藏或不安全的文件。";
    // Also the answer to a listing entry with an unaccepted mode, such as 100664, or with an
    // upper-case blob id.
    static constexpr const char* links = "目录包含链接或子模块，无法安全安装。";
    static constexpr const char* limits = "安装包超过 160 个文件、单文件 2 MB 或总计 8 MB 的限制。";
    static constexpr const char* noSkill = "指定目录没有 SKILL.md。";
    static constexpr const char* mismatch = "文件校验未通过，或仓库使用了 Git LFS。";
    static constexpr const char* incomplete = "未能完整下载 Skill，请稍后重试。";
};

// Each test has its own repository and FakeGitHub, but the server is shared by the process, so
// SetUp resets it first. SetUp writes files without committing them, which lets a test add, remove
// or branch before its first publish().
class SkillFetch : public ::testing::Test {
protected:
    void SetUp() override {
        server.reset();
        repo.write("README.md", "# Tools\n");
        repo.write("skills/pdf/SKILL.md", skillFile("pdf-tools"));
        // The last argument makes the script executable, and a package must report that: the tests
        // expect this path in its final list as well as among the files.
        repo.write("skills/pdf/scripts/run.sh", "#!/bin/sh\necho run\n", true);
        repo.write("skills/pdf/docs/guide.md", "Guide\n");
        // A neighbouring Skill in the same repository; nothing of it may turn up in a package
        // fetched from skills/pdf.
        repo.write("skills/other/SKILL.md", skillFile("other"));
    }

    // Commits what the repository holds and publishes it; returns the commit.
    std::string publish() {
        const auto commit = repo.commit();
        // Publishing also restores answers that a test replaced by a status, a route or an altered
        // body. Several loops below rely on that between their cases.
        github.publish(repository, repo.folder());
        return commit;
    }

    // The form of ref picks the road: the id returned by publish() leads to the archive, "main" to
    // the listing.
    Result<SkillPackage> fetch(const std::string& ref, const std::string& path = folder,
                               const std::string& name = "pdf-tools") {
        return SkillPackage::fetch(repository, path, ref, name);
    }

    void expectFailure(const Result<SkillPackage>& result, const std::string& message,
                       const std::string& what = {}) {
        // ASSERT leaves only this helper, so the calling test goes on with its next case; the text
        // in what tells which case failed.
        ASSERT_FALSE(result) << what << ": accepted with " << result->files.size() << " files";
        // Compared through ruleOf because a refusal may name the paths at fault, as the tests on
        // hidden files show, while Messages holds the bare sentence.
        EXPECT_EQ(test::ruleOf(result.error()), Failure::message(message))
            << what << ": " << result.error().description();
    }

    // Counts the file downloads of one commit by the start of their path. Zero after a refusal
    // proves that the lookup and the listing decided it before any file was requested.
    std::size_t rawRequests(const std::string& commit) const {
        std::size_t count = 0;
        for (const auto& seen : server.requests()) {
            count += seen.path.starts_with("/" + repository + "/" + commit + "/") ? 1 : 0;
        }
        return count;
    }

    // Started on first use, not for the whole binary: other tests here fork, and a child forked while
    // server threads hold allocator locks can hang.
    TestServer& server = test::processServer();
    // Has to stay below server: members are initialised in the order of declaration, and this one
    // takes the server.
    FakeGitHub github{server};
    GitRepository repo;
};

// Keys are relative to the Skill folder, so skills/pdf/docs/guide.md is found under docs/guide.md.
const std::map<std::string, std::string> pdfFiles = {{"SKILL.md", skillFile("pdf-tools")},
                                                     {"docs/guide.md", "Guide\n"},
                                                     {"scripts/run.sh", "#!/bin/sh\necho run\n"}};

// The branch is resolved to a commit first, and the raw paths then carry that commit's id, so a
// branch that moves during the fetch cannot mix two versions.
TEST_F(SkillFetch, ListingRoadPinsABranchAndVerifiesEveryFile) {
    const auto commit = publish();
    const auto package = fetch("main");
    ASSERT_TRUE(package) << package.error().description();
    EXPECT_EQ(*package,
              (SkillPackage{"pdf-tools", repository, folder, commit, pdfFiles, {"scripts/run.sh"}}));

    // A set, because the files are downloaded side by side and their order may vary.
    std::set<std::string> paths;
    for (const auto& seen : server.requests()) {
        paths.insert(seen.target);
        EXPECT_EQ(seen.method, "GET");
        EXPECT_EQ(seen.headers.find("User-Agent")->second, "VemoOstrel-Mac");
        // Reading a public repository needs no credentials or cookies. A conditional header could
        // bring a 304 without a body, which leaves nothing to verify.
        for (const char* absent : {"Cookie", "Authorization", "If-None-Match", "If-Modified-Since"}) {
            EXPECT_EQ(seen.headers.count(absent), 0u) << absent;
        }
    }
    const auto tree = github.treeOf(repository, commit);
    // Equality also shows what was not requested: README.md, skills/other and the archive. The
    // target includes the query, whereas routes and request counts elsewhere use the path alone.
    EXPECT_EQ(paths,
              (std::set<std::string>{FakeGitHub::commitPath(repository, "main"),
                                     FakeGitHub::treePath(repository, tree) + "?recursive=1",
                                     FakeGitHub::rawPath(repository, commit, "skills/pdf/SKILL.md"),
                                     FakeGitHub::rawPath(repository, commit, "skills/pdf/docs/guide.md"),
                                     FakeGitHub::rawPath(repository, commit, "skills/pdf/scripts/run.sh")}));
}

TEST_F(SkillFetch, EmptyRefIsFetchedAsHead) {
    const auto commit = publish();
    const auto package = fetch("");
    ASSERT_TRUE(package) << package.error().description();
    EXPECT_EQ(package->commit, commit);
    EXPECT_EQ(server.requestCount(FakeGitHub::commitPath(repository, "HEAD")), 1u);
}

// The upper-case id goes through the commit lookup as a branch name would, and the id in the
// answer, not the one passed in, becomes the pin.
TEST_F(SkillFetch, UpperCaseCommitIdTakesTheListingRoadAndPinsTheLowerCaseId) {
    const auto commit = publish();
    std::string upper = commit;
    for (char& c : upper) {
        // toupper is defined only for EOF and values that fit an unsigned char, hence the inner
        // cast.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // An id made of digits alone would not change and would take the archive road, so the test
    // would say nothing about case.
    ASSERT_NE(upper, commit);
    const auto package = fetch(upper);
    ASSERT_TRUE(package) << package.error().description();
    EXPECT_EQ(package->commit, commit);
    EXPECT_EQ(server.requestCount(FakeGitHub::commitPath(repository, upper)), 1u);
    EXPECT_EQ(server.requestCount(FakeGitHub::archivePath(repository, commit)), 0u);
}

TEST_F(SkillFetch, LowerCaseCommitIdTakesTheArchiveRoad) {
    const auto commit = publish();
    const auto package = fetch(commit);
    ASSERT_TRUE(package) << package.error().description();
    EXPECT_EQ(*package,
              (SkillPackage{"pdf-tools", repository, folder, commit, pdfFiles, {"scripts/run.sh"}}));
    const auto seen = server.requests();
    // One request is enough, because the archive brings the files together with their executable
    // bits; neither lookup nor listing is needed.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, FakeGitHub::archivePath(repository, commit));
    EXPECT_EQ(seen[0].headers.find("User-Agent")->second, "VemoOstrel-Mac");
}

TEST_F(SkillFetch, ArchiveRoadPassesTheReadersMessagesOn) {
    const auto first = publish();
    repo.write("skills/pdf/.hidden", "x");
    const auto second = publish();
    // The same kind of file gets Messages::unsafe on the listing road; here the archive reader's
    // own sentence must come through unchanged.
    expectFailure(fetch(second), "Skill 包含隐藏文件、链接或不安全的路径。", "hidden file");
    // The archive host answering for the first commit with the second's archive.
    server.route(FakeGitHub::archivePath(repository, first),
                 TestServer::reply(200, repo.archive(second, "tools-" + second), "application/x-gzip"));
    // The swapped archive also holds .hidden, yet the refusal is about the version: the wrong
    // commit is reported ahead of the hidden file.
    expectFailure(fetch(first), "归档损坏、版本不符或格式不受支持，已停止安装。", "another commit");
}

TEST_F(SkillFetch, AcceptsBranchNamesWithSlashes) {
    repo.git({"checkout", "-q", "-b", "feature/x"});
    const auto commit = publish();
    const auto package = fetch("feature/x");
    ASSERT_TRUE(package) << package.error().description();
    EXPECT_EQ(package->commit, commit);
}

TEST_F(SkillFetch, RefusesMalformedInputsBeforeAnyRequest) {
    publish();
    // Gives the request log a fresh start, so the check at the end covers just the fetches of this
    // test.
    server.reset();
    // The refs try a parent step, a dot at either end, excess length, a space, a colon, a doubled
    // slash, a backslash and a slash at either end. main~1 and v1^ are git revision expressions
    // rather than names.
    for (const std::string& ref :
         std::vector<std::string>{"../x", ".hidden", "release.", std::string(181, 'r'), "a b", "a:b", "a//b",
                                  "main~1", "v1^", "a\\b", "/main", "main/"}) {
        expectFailure(fetch(ref), Messages::invalidRef, ref);
    }
    // 180 characters is the longest accepted ref and the 181 in the list above the shortest
    // refused one.
    EXPECT_TRUE(SkillPackage::safe(std::string(180, 'r')));
    // Repository, folder and name are broken in turn; they share one message, which differs from
    // that of a bad ref.
    expectFailure(SkillPackage::fetch("owner", folder, "main", "pdf-tools"), Messages::invalidSource);
    expectFailure(SkillPackage::fetch(repository, "../x", "main", "pdf-tools"), Messages::invalidSource);
    expectFailure(SkillPackage::fetch(repository, folder, "main", "pdf tools"), Messages::invalidSource);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SkillFetch, RefOf180CharactersIsAccepted) {
    const std::string ref(180, 'r');
    repo.git({"checkout", "-q", "-b", ref});
    const auto commit = publish();
    const auto package = fetch(ref);
    ASSERT_TRUE(package) << package.error().description();
    EXPECT_EQ(package->commit, commit);
}

TEST_F(SkillFetch, RefusesHiddenFilesAndCaseRepeatsInTheFolderOnly) {
    repo.write("skills/other/.DS_Store", "x");
    repo.write(".github/workflow.yml", "x");
    // publish() returns a commit id, so this fetch reads the archive; the next one reads the same
    // commit through its branch. The hidden files lie outside the Skill folder and must not matter
    // on either road.
    ASSERT_TRUE(fetch(publish(), folder)) << "archive road";
    ASSERT_TRUE(fetch("main")) << "listing road";

    repo.write("skills/pdf/.DS_Store", "x");
    // The comma operator publishes first and then yields "main", so the branch already points to
    // the new commit when it is fetched. Other tests use the same form.
    expectFailure(fetch((publish(), "main")), Messages::unsafe, ".DS_Store");
    // Removed so that the next refusal can only come from the two names that differ in case.
    repo.remove("skills/pdf/.DS_Store");
    repo.write("skills/pdf/Readme.md", "a");
    // On a file system that ignores case, such as the macOS default, these two would end up as one
    // file, the later overwriting the earlier.
    repo.write("skills/pdf/README.md", "b");
    const auto commit = publish();
    expectFailure(fetch("main"), Messages::unsafe, "Readme.md and README.md");
    EXPECT_EQ(rawRequests(commit), 0u);
}

TEST_F(SkillFetch, RefusesLinksAndSubmodulesInsideTheFolderOnly) {
    // A submodule is a gitlink in the index; `git add -A` would drop it again, so it is committed alone.
    auto commitGitlink = [&](const std::string& path) {
        // Git does not check that the object of a gitlink exists, so forty a's serve as its id.
        repo.git({"update-index", "--add", "--cacheinfo", "160000," + std::string(40, 'a') + "," + path});
        repo.git({"commit", "-q", "-m", "gitlink"});
        // Makes sure that the gitlink really is in HEAD; otherwise the fetch that follows would
        // prove nothing about submodules.
        ASSERT_NE(repo.git({"ls-tree", "-r", "HEAD"}).find("160000 commit"), std::string::npos);
        github.publish(repository, repo.folder());
    };
    repo.link("skills/other/link", "../pdf/SKILL.md");
    // The link needs a commit of its own first, because commitGitlink puts nothing but the gitlink
    // into the index.
    repo.commit();
    commitGitlink("vendor/lib");
    ASSERT_TRUE(fetch("main")) << "outside the folder";

    commitGitlink("skills/pdf/sub");
    // The output of rev-parse ends with a newline; the first 40 characters are the id.
    const auto commit = repo.git({"rev-parse", "HEAD"}).substr(0, 40);
    expectFailure(fetch("main"), Messages::links, "submodule");
    EXPECT_EQ(rawRequests(commit), 0u);

    // Takes the submodule out of the index, which leaves the symbolic link as the only fault in
    // the folder. That link points to the README.md at the repository's root, and staying inside
    // the repository does not excuse it.
    repo.git({"rm", "-q", "--cached", "skills/pdf/sub"});
    repo.link("skills/pdf/link", "../../README.md");
    expectFailure(fetch((publish(), "main")), Messages::links, "symbolic link");
}

TEST_F(SkillFetch, HoldsTheFileCountExactly) {
    repo.remove("skills/pdf/scripts");
    repo.remove("skills/pdf/docs");
    // With scripts and docs removed, 159 files and SKILL.md make exactly 160. The 159.md added
    // later is number 161 and is refused from the listing alone.
    for (int i = 0; i < 159; ++i) {
        repo.write("skills/pdf/many/" + std::to_string(i) + ".md", std::to_string(i));
    }
    auto package = fetch((publish(), "main"));
    ASSERT_TRUE(package) << package.error().description();
    EXPECT_EQ(package->files.size(), 160u);

    repo.write("skills/pdf/many/159.md", "159");
    const auto commit = publish();
    expectFailure(fetch("main"), Messages::limits, "161 files");
    EXPECT_EQ(rawRequests(commit), 0u);
}

TEST_F(SkillFetch, HoldsTheSizeLimitsExactly) {
    const auto skillSize = skillFile("pdf-tools").size();
    repo.remove("skills/pdf/scripts");
    repo.remove("skills/pdf/docs");
    repo.write("skills/pdf/a.bin", std::string(SkillPackage::maxFileSize, 'a'));
    repo.write("skills/pdf/b.bin", std::string(SkillPackage::maxFileSize, 'b'));
    repo.write("skills/pdf/c.bin", std::string(SkillPackage::maxFileSize, 'c'));
    // Shortened by the size of SKILL.md so that the total is exactly four times maxFileSize: three
    // full files, then maxFileSize - skillSize, then skillSize. The three files before it sit
    // exactly on the limit for a single file.
    repo.write("skills/pdf/d.bin", std::string(SkillPackage::maxFileSize - skillSize, 'd'));
    auto package = fetch((publish(), "main"));
    ASSERT_TRUE(package) << package.error().description();

    // One byte more passes the total while each file still keeps to its own limit.
    repo.write("skills/pdf/e.bin", "e");
    auto commit = publish();
    expectFailure(fetch("main"), Messages::limits, "8 MB + 1");
    EXPECT_EQ(rawRequests(commit), 0u);

    repo.remove("skills/pdf/e.bin");
    repo.write("skills/pdf/d.bin", std::string(SkillPackage::maxFileSize + 1, 'd'));
    commit = publish();
    expectFailure(fetch("main"), Messages::limits, "2 MB + 1");
    EXPECT_EQ(rawRequests(commit), 0u);
}

// SKILL.md has to lie directly in the Skill folder; docs/SKILL.md does not stand in for it, even
// with the right content.
TEST_F(SkillFetch, SkillFileOnlyInASubFolderDoesNotCount) {
    repo.remove("skills/pdf/SKILL.md");
    repo.write("skills/pdf/docs/SKILL.md", skillFile("pdf-tools"));
    expectFailure(fetch((publish(), "main")), Messages::noSkill);
}

TEST_F(SkillFetch, PercentEncodesPathsInRawUrls) {
    repo.write("skills/pdf/my notes/a b.md", "spaced\n");
    repo.write("skills/pdf/说明.md", "中文\n");
    const auto commit = publish();
    const auto package = fetch("main");
    ASSERT_TRUE(package) << package.error().description();
    EXPECT_EQ(package->files.at("my notes/a b.md"), "spaced\n");
    EXPECT_EQ(package->files.at("说明.md"), "中文\n");
    std::set<std::string> targets;
    for (const auto& seen : server.requests()) {
        targets.insert(seen.target);
    }
    // Paths are encoded by their UTF-8 bytes while the slashes stay: a space becomes %20 and 说
    // becomes %E8%AF%B4. The package above keeps the plain names as keys.
    EXPECT_TRUE(targets.contains("/" + repository + "/" + commit + "/skills/pdf/my%20notes/a%20b.md"));
    EXPECT_TRUE(targets.contains("/" + repository + "/" + commit + "/skills/pdf/%E8%AF%B4%E6%98%8E.md"));
}

struct StatusCase {
    int status;
    const char* message;
};

TEST_F(SkillFetch, MapsStatusesOfEveryRequest) {
    const auto commit = publish();
    const auto tree = github.treeOf(repository, commit);
    // 200 is the status that the other tests succeed with; 201 and 204 are refused like a 404. 304
    // is grouped with the redirects.
    const StatusCase statuses[] = {{301, Messages::redirected}, {302, Messages::redirected},
                                   {307, Messages::redirected}, {304, Messages::redirected},
                                   {403, Messages::limited},    {429, Messages::limited},
                                   {404, Messages::unreadable}, {500, Messages::unreadable},
                                   {201, Messages::unreadable}, {204, Messages::unreadable}};
    // One path for each kind of request, paired with the ref that makes fetch ask for it: the
    // branch for the lookup, the tree and a file, the commit id for the archive.
    const std::pair<std::string, std::string> requests[] = {
        {FakeGitHub::commitPath(repository, "main"), "main"},
        {FakeGitHub::treePath(repository, tree), "main"},
        {FakeGitHub::rawPath(repository, commit, "skills/pdf/docs/guide.md"), "main"},
        {FakeGitHub::archivePath(repository, commit), commit},
    };
    for (const auto& [path, ref] : requests) {
        // Repairs the path broken in the previous round. A lookup left failing would end the fetch
        // before it reached the tree or the file.
        github.publish(repository, repo.folder());
        for (const auto& c : statuses) {
            github.status(path, c.status);
            expectFailure(fetch(ref), c.message, path + " " + std::to_string(c.status));
        }
    }
    // The redirects are reported, not followed: their target was never requested in any round.
    EXPECT_EQ(server.requestCount(FakeGitHub::redirectTarget()), 0u);
}

TEST_F(SkillFetch, UnknownRefIsUnreadable) {
    publish();
    expectFailure(fetch("no-such-branch"), Messages::unreadable);
}

TEST_F(SkillFetch, RefusesACommitLookupWithoutPinnableIds) {
    const auto commit = publish();
    const auto tree = github.treeOf(repository, commit);
    const std::string upper(40, 'A');
    // Commit and tree ids both need 40 digits in lower case. The cases are upper case in either
    // place, a commit of 39 digits and a tree of 41.
    const std::pair<std::string, std::string> lookups[] = {
        {upper, tree}, {commit, upper}, {commit.substr(1), tree}, {commit, tree + "0"}};
    for (const auto& [sha, treeSha] : lookups) {
        server.route(FakeGitHub::commitPath(repository, "main"),
                     TestServer::reply(200, "{\"sha\":\"" + sha + "\",\"commit\":{\"tree\":{\"sha\":\"" +
                                                treeSha + "\"}}}"));
        expectFailure(fetch("main"), Messages::unpinned, sha + " " + treeSha);
    }
}

TEST_F(SkillFetch, UndecodableAnswersFailAsIncompleteDownloads) {
    const auto commit = publish();
    const auto tree = github.treeOf(repository, commit);
    // Parsing as JSON is not enough, since a missing field or one of another type fails too. In
    // turn: no JSON, no tree, a numeric sha, no truncated flag, a flag given as text, an entry
    // without mode and id, and a fractional size.
    const std::pair<std::string, std::string> answers[] = {
        {FakeGitHub::commitPath(repository, "main"), "not json"},
        {FakeGitHub::commitPath(repository, "main"), "{\"sha\":\"" + commit + "\"}"},
        {FakeGitHub::commitPath(repository, "main"),
         "{\"sha\":1,\"commit\":{\"tree\":{\"sha\":\"" + tree + "\"}}}"},
        {FakeGitHub::treePath(repository, tree), "{\"sha\":\"" + tree + "\",\"tree\":[]}"},
        {FakeGitHub::treePath(repository, tree),
         "{\"sha\":\"" + tree + "\",\"truncated\":\"no\",\"tree\":[]}"},
        {FakeGitHub::treePath(repository, tree),
         "{\"sha\":\"" + tree +
             "\",\"truncated\":false,\"tree\":[{\"path\":\"skills/pdf/SKILL.md\",\"type\":\"blob\"}]}"},
        {FakeGitHub::treePath(repository, tree), "{\"sha\":\"" + tree +
                                                     "\",\"truncated\":false,\"tree\":[{\"path\":\"skills/"
                                                     "pdf/SKILL.md\",\"type\":\"blob\",\"mode\":\"100644\","
                                                     "\"sha\":\"" +
                                                     std::string(40, 'a') + "\",\"size\":1.5}]}"},
    };
    for (const auto& [path, body] : answers) {
        // Puts the true commit lookup back, so that the answers for the tree are reached after
        // those that spoil the lookup.
        github.publish(repository, repo.folder());
        server.route(path, TestServer::reply(200, body));
        expectFailure(fetch("main"), Messages::incomplete, body);
    }
}

TEST_F(SkillFetch, ListingEntriesWithoutSizeOrWithBadIdsAreRefused) {
    const auto commit = publish();
    const auto tree = github.treeOf(repository, commit);
    // Wraps one entry in a listing that is otherwise valid, with the true tree id and truncated
    // set to false, so that the refusal comes from the entry.
    auto listing = [&](const std::string& entry) {
        return "{\"sha\":\"" + tree + "\",\"truncated\":false,\"tree\":[" + entry + "]}";
    };
    const std::string sha(40, 'a');
    // The message tells which rule an entry meets first. A missing, null or negative size is
    // decoded and then refused as over the limits, unlike the 1.5 of the previous test. The last
    // two differ by a slash: the folder's own entry is acceptable but brings no SKILL.md, while
    // "skills/pdf/" is a malformed path.
    const std::pair<std::string, const char*> cases[] = {
        {"{\"path\":\"skills/pdf/SKILL.md\",\"type\":\"blob\",\"mode\":\"100644\",\"sha\":\"" + sha + "\"}",
         Messages::limits},
        {"{\"path\":\"skills/pdf/SKILL.md\",\"type\":\"blob\",\"mode\":\"100644\",\"sha\":\"" + sha +
             "\",\"size\":null}",
         Messages::limits},
        {"{\"path\":\"skills/pdf/SKILL.md\",\"type\":\"blob\",\"mode\":\"100644\",\"sha\":\"" + sha +
             "\",\"size\":-1}",
         Messages::limits},
        {"{\"path\":\"skills/pdf/SKILL.md\",\"type\":\"blob\",\"mode\":\"100644\",\"sha\":\"" +
             std::string(40, 'A') + "\",\"size\":1}",
         Messages::links},
        {"{\"path\":\"skills/pdf/SKILL.md\",\"type\":\"blob\",\"mode\":\"100664\",\"sha\":\"" + sha +
             "\",\"size\":1}",
         Messages::links},
        {"{\"path\":\"skills/pdf/x\",\"type\":\"tree\",\"mode\":\"040755\",\"sha\":\"" + sha + "\"}",
         Messages::links},
        {"{\"path\":\"skills/pdf/a//b\",\"type\":\"blob\",\"mode\":\"100644\",\"sha\":\"" + sha +
             "\",\"size\":1}",
         Messages::unsafe},
        {"{\"path\":\"skills/pdf\",\"type\":\"tree\",\"mode\":\"040000\",\"sha\":\"" + sha + "\"}",
         Messages::noSkill},
        {"{\"path\":\"skills/pdf/\",\"type\":\"tree\",\"mode\":\"040000\",\"sha\":\"" + sha + "\"}",
         Messages::unsafe},
    };
    for (const auto& [entry, message] : cases) {
        server.route(FakeGitHub::treePath(repository, tree), TestServer::reply(200, listing(entry)));
        expectFailure(fetch("main"), message, entry);
    }
    EXPECT_EQ(rawRequests(commit), 0u);
}

TEST_F(SkillFetch, RefusesIncompleteListings) {
    const auto commit = publish();
    github.truncateListing(repository, commit);
    expectFailure(fetch("main"), Messages::incompleteListing, "truncated");
    // Restores the complete listing, so that the second refusal comes from the wrong tree alone.
    github.publish(repository, repo.folder());
    github.listAnotherTree(repository, commit);
    expectFailure(fetch("main"), Messages::incompleteListing, "another tree");
    EXPECT_EQ(rawRequests(commit), 0u);
}

TEST_F(SkillFetch, HoldsEveryBodyToItsLimit) {
    const auto commit = publish();
    // guide.md holds "Guide\n", 6 bytes, and the size in the listing is the limit for its
    // download.
    const auto guide = FakeGitHub::rawPath(repository, commit, "skills/pdf/docs/guide.md");
    // Seven announced against six listed is refused on the strength of the header.
    github.announceLength(guide, 7);
    expectFailure(fetch("main"), Messages::announcedTooLarge, "announced over the listed size");

    github.publish(repository, repo.folder());
    // Seven bytes arrive where six are listed. The different message shows that the count of
    // received bytes ended the download, not the header.
    github.lengthenBody(guide, "x");
    expectFailure(fetch("main"), Messages::tooLarge, "one byte over the listed size");

    github.publish(repository, repo.folder());
    // A chunked answer carries no length header, so only the counting applies, and six bytes of
    // six pass.
    server.route(guide, TestServer::chunked("Guide\n", 1));
    EXPECT_TRUE(fetch("main")) << "exactly the listed size, unannounced";
}

// A repository whose archive passes a bound while its Skill is small: the same fetch goes on by the
// listing road for the Skill's folder only, at the same commit, with one line of progress.
TEST_F(SkillFetch, LargeRepositoryContinuesByTheListingRoadForTheSkillFolderOnly) {
    // make tampers with the archive of the commit it is given, so it runs after publish(), which
    // would otherwise undo its work.
    struct Case {
        const char* what;
        std::function<void(const std::string& commit)> make;
    };
    // The bounds are 16,777,216 bytes for the transfer and 67,108,864 unpacked. The first case
    // announces one byte too many and the second appends a full 16 MB to the archive; the third
    // leaves the answer alone, because there the repository itself has grown.
    const Case cases[] = {
        {"archive announced over 16 MB",
         [&](const std::string& commit) {
             github.announceLength(FakeGitHub::archivePath(repository, commit), 16'777'217);
         }},
        {"archive streaming past 16 MB",
         [&](const std::string& commit) {
             github.lengthenBody(FakeGitHub::archivePath(repository, commit), std::string(16'777'216, 'x'));
         }},
        {"archive inflating past 64 MB", [](const std::string&) {}},
    };
    bool big = false;
    for (const auto& c : cases) {
        // The large file comes in only for the last case, so the first two pass the transfer bound
        // with a repository that unpacks small.
        if (std::string(c.what) == "archive inflating past 64 MB" && !big) {
            // This file alone fills the 64 MB, and the rest of the repository takes the unpacked
            // archive past it.
            repo.write("assets/blank.img", std::string(67'108'864, '\0')); // a few kilobytes compressed
            big = true;
        }
        const auto commit = publish();
        c.make(commit);
        // The log is not cleared between cases; the requests counted here belong to earlier rounds
        // and are cut off below.
        const auto earlier = server.requests().size();
        std::vector<std::string> progress;
        const auto package = SkillPackage::fetch(
            repository, folder, commit, "pdf-tools", {},
            {.progress = [&progress](const std::string& line) { progress.push_back(line); }});
        ASSERT_TRUE(package) << c.what << ": " << package.error().description();
        EXPECT_EQ(*package,
                  (SkillPackage{"pdf-tools", repository, folder, commit, pdfFiles, {"scripts/run.sh"}}))
            << c.what;
        // Comparing the whole list means that a notice repeated for each file would fail as well.
        EXPECT_EQ(progress, std::vector<std::string>{"仓库较大，改为逐个文件获取"}) << c.what;
        std::vector<std::string> seen;
        for (const auto& request : server.requests())
            seen.push_back(request.target);
        seen.erase(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(earlier));
        // Parallel downloads arrive in varying order, so both lists are sorted. Unlike a set, a
        // list also catches a path requested twice.
        std::ranges::sort(seen);
        const auto tree = github.treeOf(repository, commit);
        std::vector<std::string> expected = {
            FakeGitHub::archivePath(repository, commit),
            FakeGitHub::commitPath(repository, commit),
            FakeGitHub::treePath(repository, tree) + "?recursive=1",
            FakeGitHub::rawPath(repository, commit, "skills/pdf/SKILL.md"),
            FakeGitHub::rawPath(repository, commit, "skills/pdf/docs/guide.md"),
            FakeGitHub::rawPath(repository, commit, "skills/pdf/scripts/run.sh")};
        std::ranges::sort(expected);
        EXPECT_EQ(seen, expected) << c.what << ": the Skill's files, nothing else";
    }
    // The listing road's own rules hold on the way: a listing that names another commit is not the pin.
    const auto commit = publish();
    github.announceLength(FakeGitHub::archivePath(repository, commit), 16'777'217);
    // Forty a's have the form of a valid id, so the shape check passes; the refusal comes from the
    // answer naming a commit other than the one asked for.
    server.route(FakeGitHub::commitPath(repository, commit),
                 TestServer::reply(200,
                                   "{\"sha\": \"" + std::string(40, 'a') +
                                       "\", \"commit\": {\"tree\": {\"sha\": \"" +
                                       github.treeOf(repository, commit) + "\"}}}",
                                   "application/json"));
    expectFailure(fetch(commit), Messages::unpinned, "another commit by the listing road");
}

// Housekeeping dotfiles: named in the refusal, by either road, and left out when the user chooses so.
TEST_F(SkillFetch, HiddenFilesAreNamedAndLeftOutOnlyByChoice) {
    repo.write("skills/pdf/.releaserc.json", "{}\n");
    repo.write("skills/pdf/.gitignore", "node_modules\n");
    repo.write("skills/pdf/.claude-plugin/plugin.json", "{}\n");
    const auto commit = publish();
    // Files only, in sorted order. The refusal also counts the folder .claude-plugin, which is why
    // it speaks of four items while three are left out.
    const std::vector<std::string> skipped = {".claude-plugin/plugin.json", ".gitignore", ".releaserc.json"};
    // The sentence names the first path in sorted order and gives the total; paths() returns all
    // four.
    const std::pair<std::string, std::string> roads[] = {
        {"main", "目录包含隐藏或不安全的文件：.claude-plugin 等 4 项。"},
        {commit, "Skill 包含隐藏文件、链接或不安全的路径：.claude-plugin 等 4 项。"},
    };
    for (const auto& [ref, sentence] : roads) {
        const auto refused = fetch(ref);
        ASSERT_FALSE(refused) << ref;
        EXPECT_EQ(refused.error().description(), sentence);
        EXPECT_EQ(refused.error().paths(),
                  (std::vector<std::string>{".claude-plugin", ".claude-plugin/plugin.json", ".gitignore",
                                            ".releaserc.json"}));
        // A skippable refusal means that the same fetch can succeed with skipHidden, as the next
        // call shows.
        EXPECT_TRUE(refused.error().skippable()) << ref;

        const auto package =
            SkillPackage::fetch(repository, folder, ref, "pdf-tools", {}, {.skipHidden = true});
        ASSERT_TRUE(package) << ref << ": " << package.error().description();
        EXPECT_EQ(package->files, pdfFiles) << ref;
        EXPECT_EQ(package->skipped, skipped) << ref;
        // Left out means not requested by either road, rather than downloaded and then dropped.
        for (const auto& path : skipped)
            EXPECT_EQ(server.requestCount(FakeGitHub::rawPath(repository, commit, "skills/pdf/" + path)), 0u);
    }
}

TEST_F(SkillFetch, OnlyHiddenRegularFilesMayBeLeftOut) {
    // Both roads must refuse the same path, each in its own words; made lists what to remove
    // before the next case.
    struct Case {
        const char* what;
        std::function<void()> make;
        std::vector<std::string> made;
        std::string listing; // the refusal by the listing road, hidden files left out
        std::string archive; // by the archive road
    };
    // A link stays refused even inside a hidden folder, because it is not a regular file. In the
    // second case .env.example is left out, so the link alone is named. In the third, Docs and
    // docs clash as folders although no file path repeats, and neither is hidden.
    const Case cases[] = {
        {"a link in a hidden folder",
         [&] { repo.link("skills/pdf/.cache/latest", "../SKILL.md"); },
         {"skills/pdf/.cache"},
         "目录包含隐藏或不安全的文件：.cache/latest。",
         "Skill 包含隐藏文件、链接或不安全的路径：.cache/latest。"},
        {"a hidden file beside a link",
         [&] {
             repo.write("skills/pdf/.env.example", "KEY=\n");
             repo.link("skills/pdf/docs/latest", "guide.md");
         },
         {"skills/pdf/.env.example", "skills/pdf/docs/latest"},
         "目录包含链接或子模块，无法安全安装：docs/latest。",
         "Skill 包含隐藏文件、链接或不安全的路径：docs/latest。"},
        {"a folder that repeats another in case",
         [&] { repo.write("skills/pdf/Docs/x.md", "x\n"); },
         {"skills/pdf/Docs"},
         "目录包含隐藏或不安全的文件：docs。",
         "Skill 包含隐藏文件、链接或不安全的路径：docs。"},
    };
    for (const auto& c : cases) {
        c.make();
        const auto commit = publish();
        for (const auto& [ref, sentence] :
             std::vector<std::pair<std::string, std::string>>{{"main", c.listing}, {commit, c.archive}}) {
            const auto refused =
                SkillPackage::fetch(repository, folder, ref, "pdf-tools", {}, {.skipHidden = true});
            ASSERT_FALSE(refused) << c.what << " by " << ref;
            EXPECT_EQ(refused.error().description(), sentence) << c.what << " by " << ref;
            // skipHidden was already set, so offering the same choice again would lead nowhere.
            EXPECT_FALSE(refused.error().skippable()) << c.what;
        }
        // Returns the repository to the fixture's files, so that the next case fails for its own
        // reason.
        for (const auto& path : c.made)
            repo.remove(path);
    }
}

TEST_F(SkillFetch, ReadHoldsTheLimitExactly) {
    // Chunked, so no length is announced and the limit works on received bytes: 1000 of 1000 pass,
    // and a limit of 999 refuses the same body.
    server.route("/owner/tools/limit", TestServer::chunked(std::string(1000, 'x'), 100));
    const HttpSession session;
    const auto url = server.url("/owner/tools/limit");
    auto exact = SkillPackage::read(session, url, 1000, {});
    ASSERT_TRUE(exact) << exact.error().description();
    EXPECT_EQ(exact->size(), 1000u);
    auto over = SkillPackage::read(session, url, 999, {});
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), Failure::message(Messages::tooLarge));
}

TEST_F(SkillFetch, ReadContactsOnlyTheGitHubHostsOverHttps) {
    const HttpSession session;
    const auto host = server.host();
    // The addresses try plain http, another host name, credentials before the host, a host that
    // merely begins with the right one, text that is no address, another scheme, an empty host and
    // a missing scheme.
    for (const std::string& url : std::vector<std::string>{
             "http://" + host + "/owner/tools/x", "https://localhost:" + std::to_string(server.port()) + "/x",
             "https://user:pw@" + host + "/x", "https://" + host + ".evil/x", "not a url",
             "ftp://" + host + "/x", "https:///x", "//" + host + "/x"}) {
        auto result = SkillPackage::read(session, url, 100, {});
        ASSERT_FALSE(result) << url;
        EXPECT_EQ(result.error(), Failure::message(Messages::notGitHub)) << url;
    }
    // Refused from the address alone: not even the plain http request reached the server.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SkillFetch, RefusesFilesThatDoNotMatchTheirBlob) {
    // At 300 bytes the file is large enough that an LFS pointer fits within its listed size, so
    // only the comparison with the blob exposes the swap. The six-byte guide.md is too small for
    // one, and there the length check answers first.
    repo.write("skills/pdf/model.bin", std::string(300, 'm'));
    const auto commit = publish();
    const auto guide = FakeGitHub::rawPath(repository, commit, "skills/pdf/docs/guide.md");
    github.alterBody(guide);
    expectFailure(fetch("main"), Messages::mismatch, "altered bytes");

    github.publish(repository, repo.folder());
    github.servePointer(FakeGitHub::rawPath(repository, commit, "skills/pdf/model.bin"));
    expectFailure(fetch("main"), Messages::mismatch, "an LFS pointer instead of the file");

    github.publish(repository, repo.folder());
    github.servePointer(guide);
    expectFailure(fetch("main"), Messages::announcedTooLarge, "a pointer longer than the listed size");

    // Here the pointer is the committed content, so its hash agrees with the listing. It is
    // refused for being a pointer, because the real file is not in the git repository.
    repo.write("skills/pdf/model.bin",
               "version https://git-lfs.github.com/spec/v1\noid sha256:4d7a\nsize 1000000\n");
    publish();
    expectFailure(fetch("main"), Messages::mismatch, "a committed LFS pointer, true to its blob");
}

TEST_F(SkillFetch, ABrokenBodyFailsAsAnIncompleteDownload) {
    const auto commit = publish();
    // Announces the listed size but sends fewer bytes and closes the connection.
    server.route(FakeGitHub::rawPath(repository, commit, "skills/pdf/docs/guide.md"),
                 TestServer::announcing(6, "Gui"));
    // Three bytes of the six announced: a connection that closes early counts as an incomplete
    // download, not as a failed verification.
    expectFailure(fetch("main"), Messages::incomplete);
}

TEST_F(SkillFetch, CancellingDuringTheDownloadsStopsEveryChild) {
    // Together with the fixture's three files this makes fifteen, so eleven are still waiting when
    // four downloads hang.
    for (int i = 0; i < 12; ++i) {
        repo.write("skills/pdf/many/" + std::to_string(i) + ".md", std::string(100, 'm'));
    }
    const auto commit = publish();
    // Every file stalls after one byte, so four downloads hang until they are stopped.
    for (int i = 0; i < 12; ++i) {
        github.stall(FakeGitHub::rawPath(repository, commit, "skills/pdf/many/" + std::to_string(i) + ".md"));
    }
    github.stall(FakeGitHub::rawPath(repository, commit, "skills/pdf/SKILL.md"));
    github.stall(FakeGitHub::rawPath(repository, commit, "skills/pdf/docs/guide.md"));
    github.stall(FakeGitHub::rawPath(repository, commit, "skills/pdf/scripts/run.sh"));

    std::stop_source stop;
    // fetch blocks until it has finished, so it runs on a thread of its own while this one watches
    // the request log and asks for the stop.
    auto running = std::async(std::launch::async, [&] {
        return SkillPackage::fetch(repository, folder, "main", "pdf-tools", stop.get_token());
    });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Polls until four downloads have begun instead of trusting a fixed delay; the deadline ends
    // the wait if they do not come.
    while (rawRequests(commit) < 4 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(rawRequests(commit), 4u) << "four downloads at once";
    // Leaves time for a fifth request to show up if the limit were not kept.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(rawRequests(commit), 4u) << "no fifth download while four are running";

    const auto cancelled = std::chrono::steady_clock::now();
    stop.request_stop();
    ASSERT_EQ(running.wait_for(5s), std::future_status::ready);
    const auto result = running.get();
    // The stalled downloads would not finish by themselves, so returning within 2 s requires that
    // they are aborted.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 2s);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().isCancelled());
    // The places freed by the aborted downloads must not go to the files still waiting.
    EXPECT_EQ(rawRequests(commit), 4u) << "no download started after the cancellation";
}

TEST_F(SkillFetch, CancelledBeforeStartingSendsNothing) {
    publish();
    server.reset();
    std::stop_source stop;
    // The token is already stopped when fetch receives it, so not even the commit lookup may go
    // out.
    stop.request_stop();
    const auto result = SkillPackage::fetch(repository, folder, "main", "pdf-tools", stop.get_token());
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().isCancelled());
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace ostrel
