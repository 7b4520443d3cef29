/*
 * Checks the rules a guide must pass before it is shown publicly and before it is installed, plus
 * the warnings and errors that go with them. The main table starts from a guide that passes
 * everything, applies a change, then calls validatePublic and validate with the same id and
 * version. Expected messages show the order of the rules: version and publication first, then
 * security risk, then the source details needed to install. The last test covers how a
 * CatalogError turns into a Failure and back.
 */
#include <gtest/gtest.h>

#include "catalog/CatalogError.h"
#include "catalog/InstallGuide.h"

namespace ostrel {
namespace {

// Expected when the id, the status or the version does not match. These rules come first, so this
// message wins over the other two.
const std::string versionChanged = "这个版本已更新或停止公开。请回到资源库重新选择。";
// Expected for a security status outside those accepted; passed, attention and unknown get
// through, and Passed with a capital does not.
const std::string risk = "来源检查发现风险，已停止操作。请查看资源详情。";
// Expected from validate only. A guide with this problem still passes validatePublic, so it can be
// shown but not installed.
const std::string uncheckable = "暂时无法核对这个 Skill 的源码目录和版本。请查看原安装指南。";

// Passes both validations. The values depend on one another: entryPath is the source path followed
// by /SKILL.md, and the two version ids are equal, so a row that changes one of a pair breaks the
// match.
InstallGuide installable() {
    return InstallGuide{
        .id = "pdf-tools",
        .status = "published",
        .name = "pdf-tools",
        .displayName = "PDF 工具",
        .versionId = "v2",
        .currentVersionId = "v2",
        .source = {"github", "acme/skills", "skills/pdf", "0123456789abcdef0123456789abcdef01234567"},
        .acquisition = InstallGuide::Acquisition{true, "skills/pdf/SKILL.md"},
        .security = {"passed", {}},
        .environments = {{"codex", "verified"}},
    };
}

TEST(InstallGuideWarnings, ListsTheTitlesOfChecksWithAFindingInOrder) {
    InstallGuide guide = installable();
    // A check counts as a finding unless its status is exactly clear. That is why "四", with Clear,
    // is listed beside "二".
    guide.security.checks = {{"一", "clear"}, {"二", "review"}, {"三", "clear"}, {"四", "Clear"}};
    EXPECT_EQ(guide.warnings(), (std::vector<std::string>{"二", "四"}));
    guide.security.checks.clear();
    EXPECT_TRUE(guide.warnings().empty());
}

struct ValidationCase {
    const char* what;
    void (*change)(InstallGuide&);
    std::optional<std::string> version; // the version asked for
    // No message means that the call must succeed. Wherever this one is set, installMessage holds
    // the same text, because validate applies the public rules too.
    std::optional<std::string> publicMessage;
    std::optional<std::string> installMessage;
};

// Leaves the guide as it is, for rows that test the baseline or vary only the version asked for.
void change(InstallGuide&) {}

TEST(InstallGuideValidation, ReportsTheFirstRuleThatFails) {
    // The version asked for is optional: without one, the guide must still be current, so v2
    // against a current v3 fails either way. Commits need exactly 40 hexadecimal digits, in either
    // case; 39, 41 or a trailing line break are refused.
    const ValidationCase cases[] = {
        {"installable", change, "v2", std::nullopt, std::nullopt},
        {"no version asked for", change, std::nullopt, std::nullopt, std::nullopt},
        // Public rules, in their order.
        {"another resource's guide", [](InstallGuide& g) { g.id = "pdf-kit"; }, "v2", versionChanged,
         versionChanged},
        {"not published", [](InstallGuide& g) { g.status = "archived"; }, "v2", versionChanged,
         versionChanged},
        {"an older version", [](InstallGuide& g) { g.currentVersionId = "v3"; }, "v2", versionChanged,
         versionChanged},
        {"an older version, none asked for", [](InstallGuide& g) { g.currentVersionId = "v3"; }, std::nullopt,
         versionChanged, versionChanged},
        {"another version than asked for", change, "v1", versionChanged, versionChanged},
        {"security attention", [](InstallGuide& g) { g.security.status = "attention"; }, "v2", std::nullopt,
         std::nullopt},
        {"security unknown", [](InstallGuide& g) { g.security.status = "unknown"; }, "v2", std::nullopt,
         std::nullopt},
        {"security failed", [](InstallGuide& g) { g.security.status = "failed"; }, "v2", risk, risk},
        {"security Passed", [](InstallGuide& g) { g.security.status = "Passed"; }, "v2", risk, risk},
        {"risk and a changed version",
         [](InstallGuide& g) {
             // Two rules are broken at once. The expected message is the one about the version,
             // which shows that status is checked before security.
             g.security.status = "failed";
             g.status = "draft";
         },
         "v2", versionChanged, versionChanged},
        // Install-readiness rules, in their order.
        {"a risk before a missing provider",
         [](InstallGuide& g) {
             // Again two faults: the risk must be reported before the missing provider, and by
             // both calls.
             g.security.status = "failed";
             g.source.provider.reset();
         },
         "v2", risk, risk},
        {"no provider", [](InstallGuide& g) { g.source.provider.reset(); }, "v2", std::nullopt, uncheckable},
        {"provider GitHub", [](InstallGuide& g) { g.source.provider = "GitHub"; }, "v2", std::nullopt,
         uncheckable},
        {"provider gitlab", [](InstallGuide& g) { g.source.provider = "gitlab"; }, "v2", std::nullopt,
         uncheckable},
        {"no repository", [](InstallGuide& g) { g.source.repository.reset(); }, "v2", std::nullopt,
         uncheckable},
        {"empty repository", [](InstallGuide& g) { g.source.repository = ""; }, "v2", std::nullopt,
         uncheckable},
        {"no path", [](InstallGuide& g) { g.source.path.reset(); }, "v2", std::nullopt, uncheckable},
        {"repository root",
         [](InstallGuide& g) {
             // An empty path means the repository root and differs from a missing path, which is
             // refused. The entry is then plain SKILL.md.
             g.source.path = "";
             g.acquisition->entryPath = "SKILL.md";
         },
         "v2", std::nullopt, std::nullopt},
        {"root path with a folder entry",
         [](InstallGuide& g) {
             // Joining an empty path and the file name with a slash would give /SKILL.md, which
             // must not be accepted, so the root needs its own treatment.
             g.source.path = "";
             g.acquisition->entryPath = "/SKILL.md";
         },
         "v2", std::nullopt, uncheckable},
        {"capital commit",
         [](InstallGuide& g) { g.source.commit = "0123456789ABCDEF0123456789ABCDEF01234567"; }, "v2",
         std::nullopt, std::nullopt},
        {"39-digit commit",
         [](InstallGuide& g) { g.source.commit = "0123456789abcdef0123456789abcdef0123456"; }, "v2",
         std::nullopt, uncheckable},
        {"41-digit commit",
         [](InstallGuide& g) { g.source.commit = "0123456789abcdef0123456789abcdef012345678"; }, "v2",
         std::nullopt, uncheckable},
        {"commit with a line break after it",
         [](InstallGuide& g) { g.source.commit = "0123456789abcdef0123456789abcdef01234567\n"; }, "v2",
         std::nullopt, uncheckable},
        {"commit that is not hexadecimal",
         [](InstallGuide& g) { g.source.commit = "0123456789abcdef0123456789abcdef0123456g"; }, "v2",
         std::nullopt, uncheckable},
        {"no commit", [](InstallGuide& g) { g.source.commit.reset(); }, "v2", std::nullopt, uncheckable},
        {"a branch name", [](InstallGuide& g) { g.source.commit = "main"; }, "v2", std::nullopt, uncheckable},
        {"no acquisition", [](InstallGuide& g) { g.acquisition.reset(); }, "v2", std::nullopt, uncheckable},
        {"not pinned", [](InstallGuide& g) { g.acquisition->sourcePinned = false; }, "v2", std::nullopt,
         uncheckable},
        {"no entry path", [](InstallGuide& g) { g.acquisition->entryPath.reset(); }, "v2", std::nullopt,
         uncheckable},
        {"lower-case skill.md", [](InstallGuide& g) { g.acquisition->entryPath = "skills/pdf/skill.md"; },
         "v2", std::nullopt, uncheckable},
        {"entry in another folder", [](InstallGuide& g) { g.acquisition->entryPath = "skills/SKILL.md"; },
         "v2", std::nullopt, uncheckable},
        {"entry at the root for a folder", [](InstallGuide& g) { g.acquisition->entryPath = "SKILL.md"; },
         "v2", std::nullopt, uncheckable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InstallGuide guide = installable();
        c.change(guide);
        // Kept to prove after both calls that neither altered the guide.
        const InstallGuide before = guide;

        auto isPublic = guide.validatePublic("pdf-tools", c.version);
        EXPECT_EQ(isPublic.has_value(), !c.publicMessage);
        if (c.publicMessage) {
            // error() may only be read from a failed result. This ASSERT sits in the test body
            // itself, so if it fires the remaining rows are not run.
            ASSERT_FALSE(isPublic);
            EXPECT_EQ(isPublic.error(), Failure::message(*c.publicMessage));
        }
        auto isInstallable = guide.validate("pdf-tools", c.version);
        EXPECT_EQ(isInstallable.has_value(), !c.installMessage);
        if (c.installMessage) {
            ASSERT_FALSE(isInstallable);
            EXPECT_EQ(isInstallable.error(), Failure::message(*c.installMessage));
            // The message failure must convert back into an equal CatalogError, so callers can
            // recover it after it has been passed on as a Failure.
            EXPECT_EQ(CatalogError::from(isInstallable.error()), CatalogError(*c.installMessage));
        }
        EXPECT_EQ(guide, before); // checks change nothing
    }
}

TEST(CatalogErrors, IsTheSentenceAndCrossesLayersAsAMessageFailure) {
    // The given name is placed inside the sentence, with a space on either side.
    const CatalogError error = CatalogError::hostUnverified("Codex");
    EXPECT_EQ(error.message(), "暂时无法核对 Codex 的支持情况，请稍后再试。");
    EXPECT_EQ(error.description(), error.message());
    EXPECT_EQ(error.toFailure(), Failure::message("暂时无法核对 Codex 的支持情况，请稍后再试。"));
    EXPECT_EQ(CatalogError::from(error.toFailure()), error);
    // Only message failures convert back. A cancelled or transport failure yields nothing, which
    // keeps it distinguishable from a catalogue error.
    EXPECT_FALSE(CatalogError::from(Failure::cancelled()));
    EXPECT_FALSE(CatalogError::from(Failure::transport("timed out", 28)));
}

} // namespace
} // namespace ostrel
