/*
 * Checks the rules a Skill package must meet, from single strings up to complete packages. Tables
 * of input and expected outcome cover path names, the repository, folder and name, git blob ids
 * and Git LFS pointers, each through its own static function of SkillPackage. The larger table for
 * validateFiles then combines them and fixes the order of its checks, which decides the message
 * when several things are wrong. Cases sit in pairs around a limit, the last value accepted and
 * the first refused, so a changed limit shows up at once.
 */
#include <gtest/gtest.h>

#include "support/RefusalRule.h"

#include "skills/SkillPackage.h"

namespace ostrel {
namespace {

// Puts the separator before every piece except the first, so repeat("d", 3, "/") gives d/d/d
// without a slash at the end. A count of 0 gives an empty string.
std::string repeat(const std::string& piece, int count, const std::string& separator = "") {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += (i ? separator : "") + piece;
    }
    return text;
}

struct SafeCase {
    std::string text;
    bool safe;
};

TEST(PackageValidation, SafeAcceptsOnlyPlainRelativePaths) {
    // Three limits apply together: at most 16 components, at most 240 bytes in one component, and
    // a bound on the whole path. They count bytes, not characters: 80 Chinese characters of 3
    // bytes each make exactly 240. For the whole path, 16 parts of 63 bytes and 15 slashes are
    // 1,023 and pass; 15 such parts, 15 slashes and a part of 65 are 1,025 and fail, although the
    // number and length of the parts are allowed.
    const SafeCase cases[] = {
        {"docs/guide.md", true},
        {"scripts/run.sh", true},
        {"SKILL.md", true},
        {"文档/说明.md", true},
        {"a b/c d.txt", true},
        {"", false},
        {"a//b", false},
        {"/a", false},
        {"a/", false},
        {"../a", false},
        {"./a", false},
        {"a/.git/x", false},
        {".hidden", false},
        {"notes.", false},
        {" leading", false},
        {"trailing ", false},
        {"a/\u3000wide", false}, // ideographic space is white space too
        {"a\tb", false},
        {"a\nb", false},
        {"a\u202Eb", false},
        {"a\u2066b", false},
        {"a\u200Bb", false}, // zero-width space, a format character
        {"a:b", false},
        {"a\\b", false},
        {"a%20b", false},
        {"a?b", false},
        {"a#b", false},
        {std::string("a\0b", 3), false},
        {"\xff.md", false},
        {"a\xc3", false},
        {repeat("d", 16, "/"), true},
        {repeat("d", 17, "/"), false},
        {std::string(240, 'x'), true},
        {std::string(241, 'x'), false},
        {repeat("\u4e2d", 80), true},                                                // 240 bytes
        {repeat("\u4e2d", 80) + "x", false},                                         // 241 bytes
        {repeat(std::string(63, 'p'), 16, "/"), true},                               // 1,023 bytes
        {repeat(std::string(63, 'p'), 15, "/") + "/" + std::string(65, 'p'), false}, // 1,025 bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SkillPackage::safe(c.text), c.safe) << c.text;
    }
}

struct ValidateCase {
    std::string repository;
    std::string path;
    std::string name;
    bool valid;
};

TEST(PackageValidation, ValidateChecksRepositoryFolderAndName) {
    // An empty path means the root of the repository. The owner allows up to 39 characters,
    // without an underscore or a leading hyphen, whereas the repository may start with an
    // underscore but not with a dot. Both it and the Skill name end at 100. Hidden folders are
    // refused except under a few known beginnings such as .claude/skills/, and something valid
    // must follow these: .claude/skills alone, with or without a slash, is refused.
    const ValidateCase cases[] = {
        {"owner/tools", "", "pdf", true},
        {"owner/tools", "skills/pdf", "pdf-tools", true},
        {"a/b", "x", "n", true},
        {"Owner-1/_tools.v2", "", "A.b_c-1", true},
        {std::string(39, 'o') + "/r", "", "n", true},
        {std::string(40, 'o') + "/r", "", "n", false},
        {"o/" + std::string(100, 'r'), "", "n", true},
        {"o/" + std::string(101, 'r'), "", "n", false},
        {"-owner/tools", "", "n", false},
        {"own_er/tools", "", "n", false},
        {"owner/.tools", "", "n", false},
        {"owner", "", "n", false},
        {"owner/tools/x", "", "n", false},
        {"/tools", "", "n", false},
        {"owner/", "", "n", false},
        {"owner/tools", ".claude/skills/pdf", "n", true},
        {"owner/tools", ".github/plugins/foo/skills/bar", "n", true},
        {"owner/tools", ".agents/skills/a", "n", true},
        {"owner/tools", ".codex/skills/a", "n", true},
        {"owner/tools", ".github/skills/a", "n", true},
        {"owner/tools", ".claude/skills/", "n", false},
        {"owner/tools", ".claude/skills", "n", false},
        {"owner/tools", ".vscode/skills/bar", "n", false},
        {"owner/tools", ".claude/skills/.x", "n", false},
        {"owner/tools", "skills/../x", "n", false},
        {"owner/tools", "/skills", "n", false},
        {"owner/tools", "skills/", "n", false},
        {"owner/tools", "", "", false},
        {"owner/tools", "", "-pdf", false},
        {"owner/tools", "", "pdf.", false},
        {"owner/tools", "", "pdf tools", false},
        {"owner/tools", "", "pdf/tools", false},
        {"owner/tools", "", std::string(100, 'n'), true},
        {"owner/tools", "", std::string(101, 'n'), false},
    };
    for (const auto& c : cases) {
        const auto result = SkillPackage::validate(c.repository, c.path, c.name);
        EXPECT_EQ(result.has_value(), c.valid) << c.repository << " | " << c.path << " | " << c.name;
        // One message covers all three arguments, so it does not say which of them was wrong.
        if (!result) {
            EXPECT_EQ(result.error(), Failure::message("请核对 GitHub 仓库、Skill 目录和英文名称。"));
        }
    }
}

// size is the length claimed for the content, kept signed so that a negative claim can be tested
// as well.
struct BlobCase {
    std::string content;
    std::int64_t size;
    std::string id;
    bool matches;
};

TEST(PackageValidation, HiddenMeansUnsafeOnlyForItsDotComponents) {
    // True means that a leading dot is the only thing that keeps the path from being accepted. Any
    // second reason turns the answer to false: .x/a:b has a colon, a//.b an empty component and
    // the last path a component of 241 bytes. The names "." and ".." are steps and not hidden
    // files, while ..hidden is an ordinary name that begins with a dot.
    const std::pair<std::string, bool> cases[] = {
        {".releaserc.json", true},
        {".env.example", true},
        {".claude-plugin/plugin.json", true},
        {"a/.cache/b.txt", true},
        {"..hidden", true},
        {"docs/guide.md", false},
        {".", false},
        {"..", false},
        {"../x", false},
        {"a/./b", false},
        {".x/a:b", false},
        {".x.", false},
        {".x/ b", false},
        {".a\u202Eb", false},
        {"a//.b", false},
        {"", false},
        {".x/" + repeat("a", 241), false},
    };
    for (const auto& [path, hidden] : cases)
        EXPECT_EQ(SkillPackage::hidden(path), hidden) << path;
}

TEST(PackageValidation, BlobCheckComparesSizeAndGitBlobId) {
    // Git takes the SHA-1 of the word blob, a space, the length in decimal, a zero byte and then
    // the content, so even an empty file has an id of its own.
    const std::string empty = "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391";
    const std::string hello = "ce013625030ba8dba906f756967f9e9ca394464a"; // "hello\n"
    // Content, size and id must all agree. With the right id, sizes 5, 7 and -1 fail for the 6
    // bytes of "hello\n"; with the right size, one changed letter fails. The id is compared as
    // text in lower case and full length, so the same digits in capitals or one digit fewer do not
    // match.
    const BlobCase cases[] = {
        {"", 0, empty, true},
        {"hello\n", 6, hello, true},
        {"hello\n", 5, hello, false},
        {"hello\n", 7, hello, false},
        {"hello\n", -1, hello, false},
        {"hellO\n", 6, hello, false},
        {"hello\n", 6, "CE013625030BA8DBA906F756967F9E9CA394464A", false},
        {"", 0, empty.substr(0, 39), false},
        {"", 0, "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SkillPackage::matchesBlob(c.content, c.size, c.id), c.matches) << c.content << " " << c.id;
    }
    // Ties the computed id to the known one, apart from the comparison tested above.
    EXPECT_EQ(SkillPackage::blobId(""), empty);
}

// The text must begin, at its very first byte, with the pointer's version line up to the slash
// after "spec". What follows is free, so later versions of the format are recognised too.
TEST(PackageValidation, LfsPointerIsRecognisedByItsFirstLine) {
    EXPECT_TRUE(
        SkillPackage::isLfsPointer("version https://git-lfs.github.com/spec/v1\noid sha256:4d7a\nsize 12\n"));
    EXPECT_TRUE(SkillPackage::isLfsPointer("version https://git-lfs.github.com/spec/"));
    // Shorter than the accepted text above by the final slash alone, which marks the end of the
    // required beginning.
    EXPECT_FALSE(SkillPackage::isLfsPointer("version https://git-lfs.github.com/spec"));
    EXPECT_FALSE(SkillPackage::isLfsPointer(" version https://git-lfs.github.com/spec/v1\n"));
    EXPECT_FALSE(SkillPackage::isLfsPointer("# version https://git-lfs.github.com/spec/v1\n"));
    EXPECT_FALSE(SkillPackage::isLfsPointer(""));
}

// A package in which everything but the files is valid, so a case only has to state what it
// changes. Members not listed, such as skipped, start out empty.
SkillPackage package(std::map<std::string, std::string> files) {
    return {"pdf-tools", "owner/tools", "skills/pdf", std::string(40, 'a'), std::move(files)};
}

// Its name matches the one that package sets. A case that changes either of them has to expect the
// mismatch message.
const std::string goodSkill = "---\nname: pdf-tools\ndescription: Reads PDFs.\n---\nBody.\n";

struct FilesCase {
    const char* what;
    SkillPackage package;
    // The general message, without the paths that an error may add to it.
    std::optional<std::string> message; // none: accepted
};

// The order is repository, folder and name first, then commit and limits, then paths, then whether
// SKILL.md is there, and last its header, body and name. Cases with more than one fault hold this
// order in place; when a check moves, they report another message.
TEST(PackageValidation, ValidateFilesChecksInOrder) {
    const std::string bad = "请核对 GitHub 仓库、Skill 目录和英文名称。";
    const std::string limits = "版本无效或安装包超出大小限制。";
    const std::string paths = "安装包中含有隐藏、重复或不安全的路径。";
    const std::string missing = "未找到有效的 SKILL.md。";
    const std::string incomplete = "SKILL.md 缺少完整的说明头或正文。";
    const std::string mismatch = "SKILL.md 的名称与所选 Skill 不一致。";

    // Works on a copy, so a change made for one case cannot leak into another.
    auto with = [](SkillPackage p, auto change) {
        change(p);
        return p;
    };
    auto skill = [](const std::string& text) { return package({{"SKILL.md", text}}); };
    std::map<std::string, std::string> many;
    // With SKILL.md these 159 make 160 files, the most that is accepted. The extra file in tooMany
    // is empty, so the count refuses it and not the size.
    for (int i = 0; i < 159; ++i) {
        many["f" + std::to_string(i)] = "x";
    }
    many["SKILL.md"] = goodSkill;
    auto tooMany = many;
    tooMany["extra"] = "";
    std::map<std::string, std::string> full = {{"SKILL.md", goodSkill}};
    full["a"] = std::string(SkillPackage::maxFileSize, 'a');
    full["b"] = std::string(SkillPackage::maxFileSize, 'b');
    full["c"] = std::string(SkillPackage::maxFileSize, 'c');
    // The last file is shortened by the length of SKILL.md, so the five files add up to exactly
    // four times maxFileSize, which is still accepted. overfull adds a single byte.
    full["d"] = std::string(SkillPackage::maxFileSize - goodSkill.size(), 'd');
    auto overfull = full;
    overfull["e"] = "e";

    const FilesCase cases[] = {
        {"plain", skill(goodSkill), std::nullopt},
        {"other files", package({{"SKILL.md", goodSkill}, {"scripts/run.sh", "#!/bin/sh\n"}}), std::nullopt},
        {"bad repository first",
         with(package({}),
              [](SkillPackage& p) {
                  // Repository, commit and the missing files are all wrong here. The repository's
                  // message must win, which shows that it is checked before the others.
                  p.repository = "owner";
                  p.commit = "x";
              }),
         bad},
        {"bad folder", with(skill(goodSkill), [](SkillPackage& p) { p.path = ".vscode/skills/pdf"; }), bad},
        {"bad name", with(skill(goodSkill), [](SkillPackage& p) { p.name = "pdf tools"; }), bad},
        {"upper-case commit",
         with(skill(goodSkill), [](SkillPackage& p) { p.commit = std::string(40, 'A'); }), limits},
        {"short commit", with(skill(goodSkill), [](SkillPackage& p) { p.commit = std::string(39, 'a'); }),
         limits},
        {"limits before paths",
         with(package({{".x", std::string(SkillPackage::maxFileSize + 1, 'x')}}), [](SkillPackage&) {}),
         limits},
        {"160 files", package(many), std::nullopt},
        {"161 files", package(tooMany), limits},
        {"8 MB", package(full), std::nullopt},
        {"8 MB + 1", package(overfull), limits},
        {"2 MB file",
         package({{"SKILL.md", goodSkill}, {"big", std::string(SkillPackage::maxFileSize, 'x')}}),
         std::nullopt},
        {"2 MB + 1 file",
         package({{"SKILL.md", goodSkill}, {"big", std::string(SkillPackage::maxFileSize + 1, 'x')}}),
         limits},
        {"hidden key", package({{"SKILL.md", goodSkill}, {".env", ""}}), paths},
        {"left out, but not hidden",
         with(skill(goodSkill), [](SkillPackage& p) { p.skipped = {"notes.md"}; }), paths},
        {"left out and there",
         with(package({{"SKILL.md", goodSkill}, {".env", ""}}),
              [](SkillPackage& p) { p.skipped = {".env"}; }),
         paths},
        {"left out hidden files",
         with(skill(goodSkill),
              [](SkillPackage& p) {
                  // Files left out of the package may be listed in skipped only if they are hidden
                  // and not in files as well. The two cases before this one break one half of that
                  // rule each.
                  p.skipped = {".env", ".cache/x"};
              }),
         std::nullopt},
        {"unsafe key", package({{"SKILL.md", goodSkill}, {"a//b", ""}}), paths},
        {"case repeat", package({{"SKILL.md", goodSkill}, {"Readme.md", ""}, {"README.md", ""}}), paths},
        {"unicode case repeat", package({{"SKILL.md", goodSkill}, {"Ä.md", ""}, {"ä.md", ""}}), paths},
        {"paths before SKILL.md", package({{"skill.md", goodSkill}, {"../x", ""}}), paths},
        {"no files", package({}), missing},
        {"lower-case name", package({{"skill.md", goodSkill}}), missing},
        {"only in a folder", package({{"docs/SKILL.md", goodSkill}}), missing},
        {"not UTF-8", skill("---\nname: pdf-tools\n---\n\xff\n"), missing},
        {"byte-order mark", skill("\xEF\xBB\xBF---\nname: pdf-tools\n---\nBody\n"), std::nullopt},
        {"CRLF", skill("---\r\nname: pdf-tools\r\n---\r\nBody\r\n"), std::nullopt},
        {"padded markers", skill(" --- \nname: pdf-tools\n\t---  \nBody"), std::nullopt},
        {"first closing line counts", skill("---\nname: pdf-tools\n---\nBody\n---\nname: other\n---\n"),
         std::nullopt},
        {"blank line first", skill("\n---\nname: pdf-tools\n---\nBody\n"), incomplete},
        {"tab before the opening marker", skill("\t---\nname: pdf-tools\n---\nBody\n"), incomplete},
        {"no-break space after the opening marker", skill("---\u00a0\nname: pdf-tools\n---\nBody\n"),
         incomplete},
        {"marks and spaces around the opening marker", skill(" \uFEFF --- \uFEFF\nname: pdf-tools\n---\nB\n"),
         std::nullopt},
        {"one line", skill("---"), incomplete},
        {"no opening", skill("name: pdf-tools\n---\nBody\n"), incomplete},
        {"unclosed", skill("---\nname: pdf-tools\nBody\n"), incomplete},
        {"no body", skill("---\nname: pdf-tools\n---\n"), incomplete},
        {"blank body", skill("---\nname: pdf-tools\n---\n \n\t\r\n\n\u3000\n"), incomplete},
        {"double quotes", skill("---\nname: \"pdf-tools\"\n---\nBody\n"), std::nullopt},
        {"single quotes", skill("---\nname: 'pdf-tools'\n---\nBody\n"), std::nullopt},
        {"padded", skill("---\nname: pdf-tools \t\n---\nBody\n"), std::nullopt},
        // Without a space after the colon YAML reads one plain text, not a key.
        {"tight", skill("---\nname:pdf-tools\n---\nBody\n"), mismatch},
        {"other case", skill("---\nname: PDF-Tools\n---\nBody\n"), mismatch},
        {"mixed quotes", skill("---\nname: \"pdf-tools'\n---\nBody\n"),
         "SKILL.md 的说明头不是有效的 YAML（第 3 行第 1 列）。"},
        // The whole mapping may be indented; YAML still reads a top-level name.
        {"indented header", skill("---\n  name: pdf-tools\n---\nBody\n"), std::nullopt},
        {"nested name only", skill("---\nmetadata:\n  name: pdf-tools\n---\nBody\n"), mismatch},
        {"no name", skill("---\ndescription: x\n---\nBody\n"), mismatch},
        {"two names", skill("---\nname: pdf-tools\nname: pdf-tools\n---\nBody\n"), mismatch},
        {"name after closing", skill("---\ndescription: x\n---\nname: pdf-tools\n"), mismatch},
    };
    for (const auto& c : cases) {
        const auto result = c.package.validateFiles();
        // With a message the package must be refused with that very rule; without one it must be
        // accepted, and an unexpected refusal prints its own text.
        if (c.message) {
            ASSERT_FALSE(result) << c.what;
            EXPECT_EQ(test::ruleOf(result.error()), Failure::message(*c.message)) << c.what;
        } else {
            EXPECT_TRUE(result) << c.what << ": " << result.error().description();
        }
    }
}

TEST(PackageValidation, RefusalsNameTheFirstEntryAndHowManyInAll) {
    // Three of the four paths are refused, and SKILL.md is not counted. Files are ordered by path
    // in bytes, where a dot comes before letters, so .env is the first and the one that is named.
    const auto files = package({{"SKILL.md", goodSkill}, {".env", ""}, {".gitignore", ""}, {"a//b", ""}});
    const auto result = files.validateFiles();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().description(), "安装包中含有隐藏、重复或不安全的路径：.env 等 3 项。");
    EXPECT_EQ(result.error().paths(), (std::vector<std::string>{".env", ".gitignore", "a//b"}));
    // A path refused for what it holds is shown escaped, so it cannot act on a terminal.
    const auto hostile = package({{"SKILL.md", goodSkill}, {"a\x1B]0;x\x07\u202Eb", ""}}).validateFiles();
    ASSERT_FALSE(hostile);
    EXPECT_EQ(hostile.error().description(),
              "安装包中含有隐藏、重复或不安全的路径：a\\u{1B}]0;x\\u{7}\\u{202E}b。");
}

} // namespace
} // namespace ostrel
