// The record file format: what is written reads back the same, and a record that could make verify or
// remove look elsewhere than the installed folder is refused as damaged.
#include <gtest/gtest.h>

#include "catalog/InstallGuide.h"
#include "skills/InstallRecord.h"
#include "skills/SkillPackage.h"

namespace ostrel {
namespace {

// Covers the three kinds of file the tests need: one with text, an empty one and an executable.
// Tests pick them by index, which works because the paths are in byte order, capitals first:
// SKILL.md, docs/a.md, run.sh.
InstallRecord sample() {
    const SkillPackage package{.name = "pdf-tools",
                               .repository = "octo/tools",
                               .path = "pdf",
                               .commit = std::string(40, 'a'),
                               .files = {{"SKILL.md", "---\nname: pdf-tools\n---\nx\n"},
                                         {"docs/a.md", ""},
                                         {"run.sh", "#!/bin/sh\n"}},
                               .executables = {"run.sh"}};
    InstallGuide guide;
    guide.id = "r1";
    guide.versionId = "v1";
    guide.displayName = "PDF 工具";
    // The last part of the folder must equal the package name, since decode refuses a record where
    // the two differ.
    return InstallRecord::of(package, guide, "codex", "/home/someone/.agents/skills/pdf-tools");
}

TEST(InstallRecord, ReadsBackWhatItWrites) {
    const auto record = sample();
    EXPECT_EQ(record.files[0].path, "SKILL.md");
    EXPECT_EQ(record.files[1].blob, "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391"); // git's empty blob
    // The SHA-256 of no bytes at all. The git id above is for the same empty file but is not a
    // hash of nothing, because git puts "blob 0" and a zero byte before the content.
    EXPECT_EQ(record.files[1].sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(record.files[1].mode, 0600u);
    EXPECT_EQ(record.files[2].mode, 0700u);
    // The mode is stored as octal text of four digits, not as a number; 448, the decimal value of
    // 0700, is refused further down.
    EXPECT_NE(record.encoded().find("\"mode\": \"0700\""), std::string::npos);
    const auto decoded = InstallRecord::decode(record.encoded());
    ASSERT_TRUE(decoded) << decoded.error().description();
    EXPECT_EQ(*decoded, record);
}

// Records written before modes were kept hold files that were all written 0600.
TEST(InstallRecord, ARecordWithoutModesMeansOwnerReadAndWrite) {
    std::string text = sample().encoded();
    // Each pattern takes the comma before the mode with it, so the object stays valid JSON. The
    // search repeats until none is left, as several files share a mode.
    for (const std::string mode : {",\n      \"mode\": \"0600\"", ",\n      \"mode\": \"0700\""})
        for (auto at = text.find(mode); at != std::string::npos; at = text.find(mode))
            text.erase(at, mode.size());
    // The patterns depend on the exact line breaks and indentation of encoded. If that layout
    // changes, this stops the test before it decodes a record that still has modes.
    ASSERT_EQ(text.find("mode"), std::string::npos) << text;
    const auto decoded = InstallRecord::decode(text);
    ASSERT_TRUE(decoded) << decoded.error().description();
    for (const auto& file : decoded->files)
        EXPECT_EQ(file.mode, 0600u) << file.path;
}

TEST(InstallRecord, RefusesARecordThatPointsElsewhere) {
    const std::string good = sample().encoded();
    // Changes the first match only. A pattern that is no longer in the text is reported by name,
    // and replace then throws, so a case cannot pass on an unchanged record.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // Every case spoils one detail of a record that is otherwise good. The short hash, for
    // example, has 32 of its 64 digits replaced by 4, which leaves 36.
    const std::pair<const char*, std::string> cases[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"a step up in a file path", replaced("\"docs/a.md\"", "\"../a.md\"")},
        {"a hidden file path", replaced("\"docs/a.md\"", "\".git/config\"")},
        {"a relative folder", replaced("\"/home/someone/", "\"home/someone/")},
        {"a step up in the folder", replaced("/home/someone/", "/home/someone/../")},
        {"a folder not named after the Skill", replaced(".agents/skills/pdf-tools\"", ".agents/skills\"")},
        {"a short hash", replaced("e3b0c44298fc1c149afbf4c8996fb924", "e3b0")},
        {"a string size", replaced("\"size\": 0", "\"size\": \"0\"")},
        {"another format", replaced("\"format\": 1", "\"format\": 2")},
        {"a mode other than the two written", replaced("\"0700\"", "\"4755\"")},
        {"a numeric mode", replaced("\"0700\"", "448")},
        {"not JSON", "nothing"},
    };
    for (const auto& [what, text] : cases) {
        const auto decoded = InstallRecord::decode(text);
        ASSERT_FALSE(decoded) << what;
        // Whatever the fault, the message is the same, and it is compared in full, so it may not
        // carry any detail.
        EXPECT_EQ(decoded.error(), Failure::message("安装记录已损坏。")) << what;
    }
}

} // namespace
} // namespace ostrel
