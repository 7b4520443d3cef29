/*
 * Runs SkillInstaller against real folders below /tmp and checks what is left on disk as well as
 * the returned result. An install validates the package and the folder, writes the files into a
 * hidden staging folder beside the target, and renames that folder to the Skill's name at the end.
 * Hooks let a test act between these steps: cancel, plant links, remove the staging folder or stop
 * the process. Cases that lower limits, drop root rights or die midway run in a forked child, so
 * that the test process keeps its own state. `outcome` and `snapshot` turn results and folder
 * trees into text that can be compared whole.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <stop_token>
#include <string>
#include <vector>

#include "skills/SkillHost.h"
#include "skills/SkillInstaller.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// Serves as both user id and group id when a root test run hands rights or folders to its child.
constexpr uid_t nobody = 65534;

// A fresh folder below /tmp (not $TMPDIR: the tests also prove that /tmp itself is accepted).
class TemporaryFolder {
public:
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and `pattern`
    // holds the real name only after the call.
    TemporaryFolder() {
        std::string pattern = "/tmp/ostrel-installer-XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        chmod(path_.c_str(), 0755); // reachable for the unprivileged child of the permission tests
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder() {
        std::error_code error;
        // Permission tests leave folders without access; give it back so that removal works without root.
        chmod(path_.c_str(), 0700);
        // The loop body runs before the iterator descends, so a folder with mode 0000 is opened up
        // just in time to be read. Links are skipped because chmod follows them and would change a
        // folder outside this tree.
        for (auto it = fs::recursive_directory_iterator(path_, error); !error && it != fs::end(it);
             it.increment(error))
            if (it->is_directory(error) && !it->is_symlink(error))
                chmod(it->path().c_str(), 0700);
        fs::remove_all(path_, error);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Sets the umask for one scope. The mask belongs to the whole process, so without the destructor
// it would leak into the tests that run later.
class Umask {
public:
    explicit Umask(mode_t mask) : previous_(umask(mask)) {}
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;
    ~Umask() { umask(previous_); }

private:
    mode_t previous_;
};

// Builds a package that passes validation; tests add files or spoil single fields. SKILL.md is set
// last, so an entry of that name in `extra` is replaced.
SkillPackage package(const std::string& name, std::map<std::string, std::string> extra = {}) {
    SkillPackage result{.name = name,
                        .repository = "octo/skills",
                        .path = "skills/" + name,
                        .commit = "0123456789abcdef0123456789abcdef01234567",
                        .files = std::move(extra)};
    result.files["SKILL.md"] = "---\nname: " + name + "\ndescription: test\n---\nUse it.\n";
    return result;
}

// Uses lstat, so a link reports its own mode and not that of its target. The result keeps the
// setuid, setgid and sticky bits, and is 0 when the path cannot be read.
mode_t modeOf(const fs::path& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

// A file that cannot be opened gives an empty text, just like an empty file; tests that must tell
// them apart also look at the names or the mode.
std::string contentOf(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Every entry below `root`, relative, with its kind, mode and content: enough to see that nothing changed.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> entries;
    // The iterator does not descend into linked folders, so a link counts as a single entry.
    // `root` itself is not listed either, so its mode needs a check of its own.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto relative = fs::relative(entry.path(), root).string();
        std::ostringstream line;
        // The link test comes first because is_directory follows links and would report a link to
        // a folder as "dir". A script of mode 0600 holding "run" becomes "file 600 run"; an empty
        // file keeps the trailing space, "file 600 ".
        line << (entry.is_symlink()     ? "link"
                 : entry.is_directory() ? "dir"
                                        : "file")
             << " " << std::oct << modeOf(entry.path());
        if (entry.is_regular_file() && !entry.is_symlink())
            line << " " << contentOf(entry.path());
        entries[relative] = line.str();
    }
    return entries;
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified. After sorting, a name starting with a dot stands before
    // names that start with letters or digits.
    std::sort(names.begin(), names.end());
    return names;
}

// Flattens a result into one line, so a single comparison covers success with its path,
// cancellation and the exact error message. A failed comparison then prints what really happened.
std::string outcome(const Result<fs::path>& result) {
    if (result)
        return "installed " + result->string();
    if (result.error().isCancelled())
        return "cancelled";
    return result.error().description();
}

bool runningAsRoot() {
    return geteuid() == 0;
}

// Lets the unprivileged child of `asUnprivileged` own `path`; a non-root test run owns it already.
void giveToChild(const fs::path& path) {
    if (runningAsRoot()) {
        EXPECT_EQ(lchown(path.c_str(), nobody, nobody), 0);
    }
}

// Runs `work` in a child process and returns the text it produced; `withoutRoot` drops root rights
// first (to nobody), since root passes every permission check.
std::string inChild(const std::function<std::string()>& work, bool withoutRoot) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return "<pipe failed>";
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        std::string text;
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups. If any step fails, `work` is not run, since with root rights left its result
        // would mean nothing.
        if (withoutRoot && runningAsRoot() &&
            (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
            text = "<could not drop root rights>";
        else
            text = work();
        const ssize_t written = write(pipeEnds[1], text.data(), text.size());
        // _exit skips exit handlers and the flushing of stdio buffers copied from the parent. It
        // also keeps the child from returning into the test, where its copy of TemporaryFolder
        // would delete the tree the parent still needs.
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    // The parent must close its own write end, otherwise the read loop below would never see the
    // end of the data.
    close(pipeEnds[1]);
    std::string text;
    char buffer[512];
    // Read to the end before waiting: a child blocked on a full pipe could not exit, and waitpid
    // would then wait forever.
    for (ssize_t count; (count = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(count));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A crash, a signal or a short write shows up as this text, which matches none of the expected
    // outcomes.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "<child failed>";
    return text;
}

std::string asUnprivileged(const std::function<std::string()>& work) {
    return inChild(work, true);
}

TEST(SkillInstaller, WritesFilesOwnerOnlyWhateverTheUmask) {
    // 0000 would let through group and other rights that the installer forgot to withhold. The
    // other masks show that a stricter setting gives the same modes.
    for (const mode_t mask : {mode_t(0000), mode_t(0022), mode_t(0077)}) {
        // The mask is printed in decimal: 0022 appears as 18 and 0077 as 63.
        SCOPED_TRACE("umask " + std::to_string(mask));
        const TemporaryFolder temporary;
        const Umask scoped(mask);
        // Neither .agents nor skills exists yet: both are created on the way.
        const auto folder = temporary.path() / "home" / ".agents" / "skills";
        const auto skill = package("pdf-tools", {{"scripts/run.sh", "#!/bin/sh\necho run\n"},
                                                 {"docs/deep/guide.md", "guide"},
                                                 {"empty.txt", ""}});

        const auto installed = SkillInstaller().install(skill, folder, {});

        ASSERT_EQ(outcome(installed), "installed " + (folder / "pdf-tools").string());
        // ElementsAre wants exactly these entries in map order, so a leftover staging folder would
        // fail the test too. Uppercase sorts first, which puts SKILL.md before docs.
        EXPECT_THAT(snapshot(temporary.path()),
                    ::testing::ElementsAre(
                        ::testing::Pair("home", "dir 700"), ::testing::Pair("home/.agents", "dir 700"),
                        ::testing::Pair("home/.agents/skills", "dir 700"),
                        ::testing::Pair("home/.agents/skills/pdf-tools", "dir 700"),
                        ::testing::Pair("home/.agents/skills/pdf-tools/SKILL.md",
                                        "file 600 " + skill.files.at("SKILL.md")),
                        ::testing::Pair("home/.agents/skills/pdf-tools/docs", "dir 700"),
                        ::testing::Pair("home/.agents/skills/pdf-tools/docs/deep", "dir 700"),
                        ::testing::Pair("home/.agents/skills/pdf-tools/docs/deep/guide.md", "file 600 guide"),
                        ::testing::Pair("home/.agents/skills/pdf-tools/empty.txt", "file 600 "),
                        ::testing::Pair("home/.agents/skills/pdf-tools/scripts", "dir 700"),
                        ::testing::Pair("home/.agents/skills/pdf-tools/scripts/run.sh",
                                        "file 600 #!/bin/sh\necho run\n")));
    }
}

// A script that the repository marks executable (git mode 100755) runs after install, for its owner only.
TEST(SkillInstaller, WritesExecutablesForTheOwnerToRun) {
    for (const mode_t mask : {mode_t(0000), mode_t(0077)}) {
        SCOPED_TRACE("umask " + std::to_string(mask));
        const TemporaryFolder temporary;
        const Umask scoped(mask);
        auto skill = package("pdf-tools", {{"scripts/setup.sh", "#!/bin/sh\necho setup\n"},
                                           {"scripts/notes.sh", "#!/bin/sh\n"}});
        // Entries are paths as they appear in `files`. notes.sh also has the .sh ending and a #!
        // line but is not listed, so it must stay at 0600: only the list decides.
        skill.executables = {"scripts/setup.sh"};
        const auto installed = SkillInstaller().install(skill, temporary.path() / "skills", {});
        ASSERT_TRUE(installed) << outcome(installed);
        EXPECT_EQ(modeOf(*installed / "scripts/setup.sh"), 0700u);
        EXPECT_EQ(modeOf(*installed / "scripts/notes.sh"), 0600u);
        EXPECT_EQ(modeOf(*installed / "SKILL.md"), 0600u);
        EXPECT_EQ(modeOf(*installed / "scripts"), 0700u);
    }
}

TEST(SkillInstaller, LeavesExistingFoldersAndFilesAsTheyAre) {
    const TemporaryFolder temporary;
    const auto folder = temporary.path() / "skills";
    fs::create_directory(folder);
    chmod(folder.c_str(), 0755);
    std::ofstream(folder / "notes.txt") << "mine";
    fs::create_directory(folder / "other-skill");
    const auto before = snapshot(folder);

    ASSERT_EQ(outcome(SkillInstaller().install(package("pdf"), folder, {})),
              "installed " + (folder / "pdf").string());

    auto after = snapshot(folder);
    // Checked separately, since `snapshot` lists what is inside the folder but not the folder
    // itself.
    EXPECT_EQ(modeOf(folder), 0755u);
    // Drops "pdf" and "pdf/SKILL.md", the only entries the install may add. What remains must
    // equal the state before, including modes and contents.
    std::erase_if(after, [](const auto& entry) { return entry.first.starts_with("pdf"); });
    EXPECT_EQ(after, before);
}

TEST(SkillInstaller, WritesIntoStagingSiblingAndRenamesAtTheEnd) {
    const TemporaryFolder temporary;
    const auto folder = temporary.path() / "skills";
    std::vector<std::string> seen;
    std::map<std::string, std::string> staged;
    // A hook passed alone runs after the last file is written and before the rename. It only
    // records what it sees; the checks follow once the install has returned.
    const SkillInstaller installer([&] {
        seen = namesIn(folder);
        // Guards `front()` against an empty folder. If the count is not one, `staged` stays empty
        // and the assertion on `seen` explains why.
        if (seen.size() == 1)
            staged = snapshot(folder / seen.front());
    });

    const auto installed = installer.install(package("pdf", {{"scripts/run.sh", "run"}}), folder, {});

    ASSERT_EQ(outcome(installed), "installed " + (folder / "pdf").string());
    ASSERT_EQ(seen.size(), 1u);
    // The part after ".vemo-" has the form of a random (version 4) UUID in uppercase: the 4 is the
    // version, and one of 8, 9, A or B marks the variant.
    const std::regex staging("\\.vemo-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    EXPECT_TRUE(std::regex_match(seen.front(), staging)) << seen.front();
    EXPECT_THAT(staged,
                ::testing::ElementsAre(::testing::Pair("SKILL.md", ::testing::StartsWith("file 600 ---")),
                                       ::testing::Pair("scripts", "dir 700"),
                                       ::testing::Pair("scripts/run.sh", "file 600 run")));
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"pdf"});
}

TEST(SkillInstaller, StagingNamesDifferFromInstallToInstall) {
    const TemporaryFolder temporary;
    const auto folder = temporary.path() / "skills";
    std::vector<std::string> names;
    const SkillInstaller installer([&] { names.push_back(namesIn(folder).back()); });
    for (const char* name : {"a1", "a2", "a3"})
        ASSERT_TRUE(installer.install(package(name), folder, {}));
    ASSERT_EQ(names.size(), 3u);
    EXPECT_NE(names[0], names[1]);
    EXPECT_NE(names[1], names[2]);
}

TEST(SkillInstaller, SecondInstallIsRefusedAndFirstStaysUntouched) {
    const TemporaryFolder temporary;
    const auto folder = temporary.path() / "skills";
    ASSERT_TRUE(SkillInstaller().install(package("pdf", {{"a.txt", "first"}}), folder, {}));
    const auto first = snapshot(folder);

    // Changes a.txt and adds b.txt, so both overwriting and merging would show up in the snapshot.
    const auto second =
        SkillInstaller().install(package("pdf", {{"a.txt", "second"}, {"b.txt", "b"}}), folder, {});

    EXPECT_EQ(outcome(second), "同名 Skill 已存在，为保护原文件未覆盖。");
    EXPECT_EQ(snapshot(folder), first);
}

TEST(SkillInstaller, SkillAppearingWhileWritingIsNotReplaced) {
    // Another program creates the Skill between the last file and the rename.
    for (const bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "empty folder" : "folder with a file");
        const TemporaryFolder temporary;
        const auto folder = temporary.path() / "skills";
        const SkillInstaller installer([&] {
            fs::create_directory(folder / "pdf");
            if (!empty)
                std::ofstream(folder / "pdf" / "theirs.txt") << "theirs";
        });

        EXPECT_EQ(outcome(installer.install(package("pdf"), folder, {})),
                  "同名 Skill 已存在，为保护原文件未覆盖。");
        // Only the other program's folder is left, which means the staging folder was removed
        // after the refused rename.
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{"pdf"});
        EXPECT_EQ(namesIn(folder / "pdf"),
                  empty ? std::vector<std::string>{} : std::vector<std::string>{"theirs.txt"});
    }
}

TEST(SkillInstaller, RefusesFoldersThatAreNotRealLocalFolders) {
    struct Case {
        const char* what;
        std::function<fs::path(const fs::path& root)> prepare; // returns the folder to install into
        const char* message;
    };
    const Case cases[] = {
        {"chosen folder is a link to a real folder",
         [](const fs::path& root) {
             fs::create_directory(root / "real");
             fs::create_directory_symlink(root / "real", root / "skills");
             return root / "skills";
         },
         "安装路径中不能有符号链接或普通文件。"},
        {"chosen folder is a dangling link",
         [](const fs::path& root) {
             // A check that follows links would see nothing here and take the folder for one that
             // still has to be created.
             fs::create_directory_symlink(root / "missing", root / "skills");
             return root / "skills";
         },
         "安装路径中不能有符号链接或普通文件。"},
        {"chosen folder is a plain file",
         [](const fs::path& root) {
             std::ofstream(root / "skills") << "x";
             return root / "skills";
         },
         "安装路径中不能有符号链接或普通文件。"},
        {"an ancestor is a link",
         [](const fs::path& root) {
             fs::create_directories(root / "real" / "skills");
             fs::create_directory_symlink(root / "real", root / "home");
             return root / "home" / "skills";
         },
         "安装路径中不能有符号链接或普通文件。"},
        {"a missing folder below a link",
         [](const fs::path& root) {
             fs::create_directory(root / "real");
             // The link lies above the first missing folder, so the existing part of the path has
             // to be checked before anything is created; otherwise .claude would appear inside
             // `real`.
             fs::create_directory_symlink(root / "real", root / "home");
             return root / "home" / ".claude" / "skills";
         },
         "安装路径中不能有符号链接或普通文件。"},
        {"a link reached through a \".\" component",
         [](const fs::path& root) {
             fs::create_directories(root / "real" / "skills");
             fs::create_directory_symlink(root / "real", root / "home");
             // lstat on "home/." resolves the link and reports a real folder, so "home" has to be
             // examined as a component of its own.
             return root / "home" / "." / "skills";
         },
         "安装路径中不能有符号链接或普通文件。"},
        {"an ancestor is a plain file",
         [](const fs::path& root) {
             // The message differs from that of a plain file in the last place: here the lookup of
             // "skills" below a file already fails.
             std::ofstream(root / "home") << "x";
             return root / "home" / "skills";
         },
         "请检查所选目录的访问权限。"},
        {"a component longer than the file system allows",
         [](const fs::path& root) { return root / std::string(300, 'a') / "skills"; },
         "请检查所选目录的访问权限。"},
        {"a relative folder", [](const fs::path&) { return fs::path("home/skills"); },
         "请选择本机安装目录。"},
        {"a \"..\" component",
         [](const fs::path& root) {
             fs::create_directories(root / "a" / "skills");
             // Normalising the text would turn this into the real folder a/skills. It is refused
             // all the same, although "b" does not even exist.
             return root / "b" / ".." / "a" / "skills";
         },
         "请选择本机安装目录。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TemporaryFolder temporary;
        const auto folder = c.prepare(temporary.path());
        // Taken after `prepare`, so that the comparison covers only what the install did. A
        // refusal may not leave behind even one newly created parent folder.
        const auto before = snapshot(temporary.path());

        EXPECT_EQ(outcome(SkillInstaller().install(package("pdf"), folder, {})), c.message);
        EXPECT_EQ(snapshot(temporary.path()), before);
    }
}

TEST(SkillInstaller, AcceptsFolderBelowTmp) {
    const TemporaryFolder temporary;
    // /tmp is usually writable by everyone, so a rule that refused such ancestors would fail here.
    ASSERT_EQ(temporary.path().parent_path(), fs::path("/tmp"));
    const auto folder = temporary.path() / "skills";
    EXPECT_EQ(outcome(SkillInstaller().install(package("pdf"), folder, {})),
              "installed " + (folder / "pdf").string());
}

TEST(SkillInstaller, PickedParentOfClaudeSkillsGetsSkillsCreated) {
    const TemporaryFolder temporary;
    const auto home = temporary.path() / "home";
    fs::create_directories(home / ".claude");
    const auto picked = home / ".claude";

    // Follows the whole path of a user's choice: .claude becomes .claude/skills, the folder rule
    // accepts that, and the installer creates the missing "skills" with mode 0700.
    const auto folder = SkillHost::targetFolder(picked, "claudeCode");
    ASSERT_TRUE(SkillHost::checkFolder(folder, "claudeCode"));
    const auto installed = SkillInstaller().install(package("pdf"), folder, {});

    EXPECT_EQ(outcome(installed), "installed " + (home / ".claude" / "skills" / "pdf").string());
    EXPECT_EQ(modeOf(home / ".claude" / "skills"), 0700u);
    EXPECT_EQ(contentOf(home / ".claude" / "skills" / "pdf" / "SKILL.md"),
              package("pdf").files.at("SKILL.md"));
}

TEST(SkillInstaller, PackageFailingValidationWritesNothing) {
    struct Case {
        const char* what;
        std::function<void(SkillPackage&)> spoil;
        const char* message;
    };
    const Case cases[] = {
        {"no SKILL.md", [](SkillPackage& p) { p.files.erase("SKILL.md"); }, "未找到有效的 SKILL.md。"},
        {"a path climbing out", [](SkillPackage& p) { p.files["../escape.txt"] = "x"; },
         "安装包中含有隐藏、重复或不安全的路径：../escape.txt。"},
        {"a hidden path", [](SkillPackage& p) { p.files[".git/config"] = "x"; },
         "安装包中含有隐藏、重复或不安全的路径：.git/config。"},
        {"a name that is a path", [](SkillPackage& p) { p.name = "../pdf"; },
         "请核对 GitHub 仓库、Skill 目录和英文名称。"},
        {"a short commit", [](SkillPackage& p) { p.commit = "0123456"; }, "版本无效或安装包超出大小限制。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TemporaryFolder temporary;
        auto skill = package("pdf");
        c.spoil(skill);

        EXPECT_EQ(outcome(SkillInstaller().install(skill, temporary.path() / "skills", {})), c.message);
        // Not even "skills" exists, so validation has to come before the first folder is made.
        EXPECT_EQ(namesIn(temporary.path()), std::vector<std::string>{});
    }
}

TEST(SkillInstaller, WriteFailureRemovesStaging) {
    // "a" is written as a file, so the folder "a" that "a/b" needs cannot be made.
    const TemporaryFolder temporary;
    const auto folder = temporary.path() / "skills";
    const auto result =
        SkillInstaller().install(package("pdf", {{"a", "file"}, {"a/b", "inner"}}), folder, {});

    EXPECT_EQ(outcome(result), "安装失败，请检查目录权限和可用空间。");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{});
}

TEST(SkillInstaller, FileSystemRefusingContentRemovesStaging) {
    // A file size limit makes the kernel refuse the content half-way, as a full disk would.
    const TemporaryFolder temporary;
    const auto folder = temporary.path() / "skills";
    const auto text = inChild(
        [&] {
            // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error
            // that the installer can handle and clean up after.
            signal(SIGXFSZ, SIG_IGN);
            // SKILL.md alone has 44 bytes, so the limit is hit whichever file is written first. It
            // is set in the child because a lowered hard limit cannot be raised again without
            // privileges. The outcome still reaches the parent, since the limit applies to files
            // and not to pipes.
            const rlimit limit{.rlim_cur = 16, .rlim_max = 16};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return std::string("<setrlimit failed>");
            return outcome(
                SkillInstaller().install(package("pdf", {{"big.bin", std::string(4096, 'x')}}), folder, {}));
        },
        false);

    EXPECT_EQ(text, "安装失败，请检查目录权限和可用空间。");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{});
}

TEST(SkillInstaller, ManyFoldersNeedFewDescriptors) {
    // Each file in folders of its own, three levels deep: more folders than descriptors allowed.
    const TemporaryFolder temporary;
    const auto folder = temporary.path() / "skills";
    std::map<std::string, std::string> files;
    for (int index = 0; index < 50; ++index) {
        std::string path;
        // Index 49 gives "d49-0/d49-1/d49-2/f.txt". In total that is 50 times 3, or 150 folders,
        // against 64 descriptors.
        for (int level = 0; level < 3; ++level)
            path += "d" + std::to_string(index) + "-" + std::to_string(level) + "/";
        files[path + "f.txt"] = std::to_string(index);
    }
    const auto text = inChild(
        [&] {
            // An installer that kept a descriptor open for each folder would run out long before
            // the end. Standard streams and other inherited descriptors count towards the 64 as
            // well.
            const rlimit limit{.rlim_cur = 64, .rlim_max = 64};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
                return std::string("<setrlimit failed>");
            return outcome(SkillInstaller().install(package("deep", files), folder, {}));
        },
        false);

    EXPECT_EQ(text, "installed " + (folder / "deep").string());
    EXPECT_EQ(contentOf(folder / "deep" / "d49-0" / "d49-1" / "d49-2" / "f.txt"), "49");
}

TEST(SkillInstaller, CancellationBeforeRenameRemovesStaging) {
    struct Case {
        const char* when;
        bool stopBefore;
    };
    // The second case requests the stop from within the hook, when every file is already written.
    // The installer therefore has to look at the token once more between the hook and the rename.
    for (const auto& c : {Case{"before the first file", true}, Case{"after the last file", false}}) {
        SCOPED_TRACE(c.when);
        const TemporaryFolder temporary;
        const auto folder = temporary.path() / "skills";
        std::stop_source stop;
        if (c.stopBefore)
            stop.request_stop();
        const SkillInstaller installer([&] { stop.request_stop(); });

        EXPECT_EQ(outcome(installer.install(package("pdf", {{"x/y.txt", "y"}}), folder, stop.get_token())),
                  "cancelled");
        // `namesIn` throws on a missing folder, so this also expects "skills" itself to exist
        // after a cancelled install, only empty.
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{});
    }
}

// Installs `skill` in a child process that stops itself at the moment `stopsAt` picks, and kills it there
// with SIGKILL, as a crash would end it: no cleanup runs. True when the child reached that moment.
bool killedWhileInstalling(const SkillPackage& skill, const fs::path& folder,
                           const std::function<bool(std::size_t written, bool renaming)>& stopsAt) {
    const pid_t child = fork();
    if (child == 0) {
        const SkillInstaller installer(SkillInstaller::Hooks{
            .afterWrite =
                [&](std::size_t written) {
                    if (stopsAt(written, false))
                        raise(SIGSTOP);
                },
            .beforeRename =
                [&] {
                    // Reports the full file count together with `renaming`, so a predicate can
                    // tell this moment from the one right after the last write, which has the same
                    // count.
                    if (stopsAt(skill.files.size(), true))
                        raise(SIGSTOP);
                },
        });
        const bool installed = installer.install(skill, folder, {}).has_value();
        _exit(installed ? 0 : 1);
    }
    int status = 0;
    // WUNTRACED makes waitpid return when the child stops and not only when it ends. Without it
    // the parent would wait forever for a stopped child.
    waitpid(child, &status, WUNTRACED);
    // The child has ended by itself and this waitpid has already collected it, so there is nothing
    // left to kill. False does not say whether the install succeeded; the caller has to look at
    // the folder.
    if (!WIFSTOPPED(status))
        return false;
    kill(child, SIGKILL);
    // Collects the killed child. Its death is then certain before the caller inspects the folder.
    waitpid(child, &status, 0);
    return true;
}

TEST(SkillInstaller, KilledInstallLeavesNoSkillOrAWholeOne) {
    std::map<std::string, std::string> files;
    // Each file gets its own length and letter, so swapped or truncated contents would be noticed:
    // index 4 gives part1/file4.md with 4100 times "e".
    for (int index = 0; index < 12; ++index)
        files["part" + std::to_string(index % 3) + "/file" + std::to_string(index) + ".md"] =
            std::string(4096 + index, static_cast<char>('a' + index));
    const auto skill = package("crash", files);
    // 13, the twelve files plus SKILL.md; "halfway" therefore stops after the sixth write.
    const std::size_t count = skill.files.size();
    struct Case {
        const char* moment;
        std::function<bool(std::size_t written, bool renaming)> stopsAt;
    };
    const Case cases[] = {
        {"after the first file", [](std::size_t written, bool) { return written == 1; }},
        {"halfway", [&](std::size_t written, bool) { return written == count / 2; }},
        {"after the last write, before the flush",
         [&](std::size_t written, bool renaming) { return written == count && !renaming; }},
        {"flushed, before the rename", [](std::size_t, bool renaming) { return renaming; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moment);
        const TemporaryFolder temporary;
        const auto folder = temporary.path() / "skills";
        // Without this check a child that missed its moment would have finished, and the checks
        // below would judge the wrong situation.
        ASSERT_TRUE(killedWhileInstalling(skill, folder, c.stopsAt));
        EXPECT_FALSE(fs::exists(folder / "crash"));
        // The staging folder stays behind (nothing ran to remove it), under its hidden name only.
        const auto names = namesIn(folder);
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(names[0].starts_with(".vemo-")) << names[0];
    }

    // A child that is never stopped finishes: the whole Skill stands under its name.
    const TemporaryFolder temporary;
    const auto folder = temporary.path() / "skills";
    EXPECT_FALSE(killedWhileInstalling(skill, folder, [](std::size_t, bool) { return false; }));
    std::map<std::string, std::string> installed;
    for (const auto& [path, content] : skill.files)
        installed[path] = contentOf(folder / "crash" / path);
    // Compares every file by content, which also covers a failed install: missing files would read
    // as empty and differ.
    EXPECT_EQ(installed, skill.files);
}

TEST(SkillInstaller, TidyingUpNeverFollowsLinksPlantedInStaging) {
    // Something puts links to the user's files into the staging folder, or in its place; the cancelled
    // install removes the links themselves, never what they point to.
    for (const bool replaceStaging : {false, true}) {
        SCOPED_TRACE(replaceStaging ? "staging replaced by a link" : "links inside staging");
        const TemporaryFolder temporary;
        const auto folder = temporary.path() / "skills";
        const auto precious = temporary.path() / "precious";
        fs::create_directory(precious);
        std::ofstream(precious / "keep.txt") << "keep";
        std::stop_source stop;
        const SkillInstaller installer([&] {
            // The staging folder is the only entry at this point, since the Skill gets its name
            // only with the rename.
            const auto staging = folder / namesIn(folder).front();
            if (replaceStaging) {
                // Moves the real staging folder out of `folder`, so its path now leads to the
                // link. Cleaning up by that path must remove the link and not empty `precious`.
                fs::rename(staging, temporary.path() / "moved");
                fs::create_directory_symlink(precious, staging);
            } else {
                fs::remove_all(staging / "scripts");
                // A folder the installer made itself is now a link, while "more" is an entry it
                // never created. Clean-up can rely neither on what it wrote nor on the kind an
                // entry had before.
                fs::create_directory_symlink(precious, staging / "scripts");
                fs::create_directory_symlink(precious, staging / "more");
            }
            stop.request_stop();
        });

        EXPECT_EQ(
            outcome(installer.install(package("pdf", {{"scripts/run.sh", "run"}}), folder, stop.get_token())),
            "cancelled");
        EXPECT_EQ(namesIn(folder), std::vector<std::string>{});
        // keep.txt is the proof: a removal that followed any of the links would have deleted it.
        EXPECT_EQ(namesIn(precious), std::vector<std::string>{"keep.txt"});
    }
}

TEST(SkillInstaller, PackageInstallsThroughItsOwnOperation) {
    const TemporaryFolder temporary;
    const auto folder = temporary.path() / "skills";
    // The short way through the package takes only the folder, without hooks or a stop token, and
    // has to give the same result as calling the installer.
    EXPECT_EQ(outcome(package("pdf").install(folder)), "installed " + (folder / "pdf").string());
}

TEST(SkillInstaller, RenameFailingOtherwiseIsReportedAsUnwritableFolder) {
    // The staging folder is taken away (say, by a cleaner) before the rename.
    const TemporaryFolder temporary;
    const auto folder = temporary.path() / "skills";
    const SkillInstaller installer([&] {
        // With its source gone the rename fails for a reason other than an existing target, so the
        // message about a Skill of the same name would be wrong here.
        for (const auto& name : namesIn(folder))
            fs::remove_all(folder / name);
    });

    EXPECT_EQ(outcome(installer.install(package("pdf"), folder, {})), "无法写入所选目录，请检查读写权限。");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{});
}

TEST(SkillInstaller, PermissionFailuresWithoutRootRights) {
    struct Case {
        const char* what;
        // Prepares the tree as the test's own user and returns the folder to install into.
        std::function<fs::path(const fs::path& root)> prepare;
        bool renameBlocked; // the child takes its write permission away just before the rename
        const char* message;
    };
    const Case cases[] = {
        {"an ancestor that may not be searched",
         [](const fs::path& root) {
             fs::create_directories(root / "locked" / "home" / "skills");
             // The parent folder "locked" denies even the lookup of what lies below it, so the
             // failure comes while the path is checked and not while writing.
             chmod((root / "locked").c_str(), 0000);
             return root / "locked" / "home" / "skills";
         },
         false, "请检查所选目录的访问权限。"},
        {"a chosen folder that may not be written",
         [](const fs::path& root) {
             fs::create_directories(root / "skills");
             // Mode 0555 still allows the path to be checked, so the install gets as far as
             // creating its staging folder and fails there. The write bit is missing for the owner
             // too, so this also works when the tests run without root.
             chmod((root / "skills").c_str(), 0555);
             return root / "skills";
         },
         false, "安装失败，请检查目录权限和可用空间。"},
        {"a missing folder below one that may not be written",
         [](const fs::path& root) {
             fs::create_directories(root / "home");
             chmod((root / "home").c_str(), 0555);
             return root / "home" / ".claude" / "skills";
         },
         false, "安装失败，请检查目录权限和可用空间。"},
        {"a folder that becomes read-only before the rename",
         [](const fs::path& root) {
             fs::create_directories(root / "skills");
             // The child needs to own the folder for two things: to write the staging folder into
             // it, and to change its mode in the hook.
             giveToChild(root / "skills");
             return root / "skills";
         },
         true, "无法写入所选目录，请检查读写权限。"},
    };
    // Root passes the permission checks these cases depend on, so they are pointless if the child
    // still reports user id 0.
    ASSERT_EQ(asUnprivileged([] { return std::to_string(geteuid()); }) == "0", false)
        << "the child kept root";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TemporaryFolder temporary;
        const auto folder = c.prepare(temporary.path());

        const auto text = asUnprivileged([&] {
            const SkillInstaller installer([&] {
                // 0500 leaves the staging folder reachable but forbids changing entries in
                // `folder`, which is what the rename has to do. The files are already written, so
                // the message is the one for the rename and not the one for a failed write.
                if (c.renameBlocked)
                    chmod(folder.c_str(), 0500);
            });
            return outcome(installer.install(package("pdf"), folder, {}));
        });

        EXPECT_EQ(text, c.message);
        std::error_code error;
        // The error argument keeps `exists` from throwing when the test's own user may not search
        // "locked". It returns false in that case.
        EXPECT_FALSE(fs::exists(folder / "pdf", error));
        EXPECT_FALSE(fs::exists(temporary.path() / "home" / ".claude", error));
    }
}

} // namespace
} // namespace ostrel
