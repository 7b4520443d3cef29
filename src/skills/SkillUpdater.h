// Moves an installed Skill to another version in one step, and back again. The new version is written
// beside the Skill, the installed folder must still be exactly what its record says, and the two folders
// trade names with one exchange; the version that leaves is kept for a rollback. A crash at any moment
// leaves one complete version under the Skill's name, and the next start makes the records agree with it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/Failure.h"
#include "skills/InstallLedger.h"
#include "skills/InstallRecord.h"
#include "skills/InstalledSkill.h"
#include "skills/SkillPackage.h"

namespace ostrel {

class SkillUpdater {
public:
    struct Outcome {
        // False when the installed folder differs from its record: then nothing was written.
        bool replaced = false;
        // The installed folder as it was found before the exchange.
        InstalledSkill::Verification verification = {};
        // The record that now describes the folder.
        InstallRecord record = {};
        // Set when the exchange happened but the record could not be renamed into place; the next start
        // puts it there.
        std::optional<std::string> warning = {};
    };

    // The moments of an update, in order, for a caller that wants to see what each leaves behind.
    struct Hooks {
        // "pending" (the new record is written under its temporary name), "staging" (the first file of the
        // new version is written), "staged" (the new version is complete and flushed), "swapped" (the
        // folders traded names), "kept" (the old version is kept for a rollback), "recorded" (the record
        // has its name).
        std::function<void(std::string_view moment)> at;
    };

    static constexpr const char* refused = "目录与安装记录不一致，未更新任何文件。";
    static constexpr const char* nothingKept = "没有保留这个目录的上一版本。";
    static constexpr const char* keptDamaged = "保留的上一版本与它的安装记录不一致，无法恢复。";
    static constexpr const char* notSaved = "无法保存安装记录，未更新任何文件。";
    static constexpr const char* exchangeFailed = "无法替换已安装的目录，未更新任何文件。";
    static constexpr const char* recordLate = "Skill 已更新，但安装记录未能更新，下次启动时会自动补上。";

    SkillUpdater(InstallLedger ledger, std::filesystem::path previous, Hooks hooks = {});

    // The ledger of `InstallLedger::standard()` and "previous-versions" beside it.
    static std::optional<SkillUpdater> standard();

    const InstallLedger& ledger() const { return ledger_; }

    // Replaces the Skill that `installed` records with `package`, recorded as `fresh`. Blocks; call it off
    // the main thread. Cancellation is honoured until the exchange.
    [[nodiscard]] Result<Outcome> update(const InstallRecord& installed, const SkillPackage& package,
                                         const InstallRecord& fresh, std::stop_token token) const;
    // Whether a version of `folder` is kept, and its record.
    std::optional<InstallRecord> previous(const std::filesystem::path& folder) const;
    // Brings the kept version of `installed`'s folder back the same way; the version it replaces is kept
    // in its place, so a second rollback goes forward again.
    [[nodiscard]] Result<Outcome> rollback(const InstallRecord& installed, std::stop_token token) const;
    // Finishes or undoes what an update stopped in the middle of: the folder's files decide which record
    // is true. Cheap when there is nothing to do; run it before reading the records.
    void reconcile() const;

private:
    // Where the kept version of `folder` lives: one folder per Skill folder.
    std::filesystem::path keptFolder(const std::filesystem::path& folder) const;
    // Keeps `files` as the previous version of `record`'s folder, replacing an older one.
    void keep(const InstallRecord& record, const std::map<std::string, std::string>& files) const;
    void at(std::string_view moment) const;

    InstallLedger ledger_;
    std::filesystem::path previous_;
    Hooks hooks_;
};

} // namespace ostrel
