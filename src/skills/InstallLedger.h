// The install records of one user: one JSON file per install in the application's XDG data folder,
// written atomically and readable by the owner only. Nothing is ever written inside a Skill folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/Failure.h"
#include "base/Fd.h"
#include "skills/InstallRecord.h"

namespace ostrel {

class InstallLedger {
public:
    struct Entry {
        std::string file; // the record's file name inside the ledger folder
        InstallRecord record;
    };
    struct Listing {
        std::vector<Entry> entries;       // newest first
        std::vector<std::string> damaged; // file names of records that could not be read
    };

    // A record written and flushed under a hidden name (".update-" + tag + ".json"), which no listing
    // shows. Its writer holds it locked while it lives, so a pending record found unlocked belongs to a
    // writer that stopped before it could rename it.
    struct Pending {
        std::string file;
        std::string tag;
        Fd lock;
    };
    // A pending record whose writer is gone, locked now by whoever found it.
    struct Orphan {
        Pending pending;
        InstallRecord record;
    };

    static constexpr const char* writeFailed =
        "Skill 已安装，但未能保存安装记录，之后无法用 ostrel-skill 核对或删除它。";

    explicit InstallLedger(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // "$XDG_DATA_HOME/<application id>/installed-skills" (XDG_DATA_HOME defaults to ~/.local/share; a
    // relative value is ignored); none when neither the variable nor the home folder is usable.
    static std::optional<InstallLedger> standard();

    const std::filesystem::path& folder() const { return folder_; }

    // Adds `record` as a new file (mode 0600, created under a temporary name, flushed and renamed into
    // place) and removes older records of the same folder, which the new install has replaced. Returns
    // the new file's name.
    [[nodiscard]] Result<std::string> write(const InstallRecord& record) const;
    // Writes `record` as a pending record named after `tag` (letters, digits and "-" only).
    [[nodiscard]] Result<Pending> writePending(const InstallRecord& record, const std::string& tag) const;
    // Renames the pending record `file` of `record` into place, flushed, and removes older records of the
    // same folder, which it replaces. Returns the record's file name.
    [[nodiscard]] Result<std::string> commit(const std::string& file, const InstallRecord& record) const;
    // Deletes the pending record `file`.
    void discard(const std::string& file) const;
    // The readable pending records whose writers are gone. One that cannot be read is left alone: its
    // writer stopped before anything else was done.
    std::vector<Orphan> orphans() const;
    // Every record, newest first; a missing ledger folder lists nothing.
    Listing list() const;
    // The newest record of the installed folder `folder`, if there is one.
    std::optional<Entry> find(const std::filesystem::path& folder) const;
    // The records of one catalogue resource, newest first.
    std::vector<InstallRecord> ofResource(const std::string& resourceId) const;
    // Deletes the record file `file`.
    [[nodiscard]] Result<void> forget(const std::string& file) const;

private:
    std::filesystem::path folder_;
};

} // namespace ostrel
