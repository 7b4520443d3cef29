/*
 * Replaces an installed Skill with another version in one atomic exchange of folders, and keeps
 * the replaced version so that it can be brought back. update() writes a pending record, stages
 * the new files beside the installed folder, exchanges the two, keeps the old version and then
 * commits the record. rollback() feeds the kept version through that same update(). reconcile()
 * runs over pending records left by an interrupted update and decides from the folders on disk
 * whether the exchange took place.
 */
#include "skills/SkillUpdater.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/Fd.h"
#include "skills/RegularFile.h"
#include "skills/SkillInstaller.h"
#include "skills/SkillPackageError.h"

namespace ostrel {
namespace {

constexpr const char* keptRecord = "record.json";
constexpr std::size_t largestRecord = 1'048'576;

// O_NOFOLLOW makes a symbolic link at the last component fail to open, giving an empty Fd; links
// in earlier components are still followed.
Fd openFolder(const std::filesystem::path& folder) {
    return Fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// `record` as if its folder stood at `folder`, to verify a copy of it.
InstallRecord movedTo(InstallRecord record, std::filesystem::path folder) {
    record.folder = std::move(folder);
    return record;
}

SkillPackage packageOf(const InstallRecord& record, std::map<std::string, std::string> files) {
    SkillPackage package{.name = record.name,
                         .repository = record.repository,
                         .path = record.path,
                         .commit = record.commit,
                         .files = std::move(files)};
    // Written back with the bits it was installed with, so that the copy verifies as the record says.
    for (const auto& file : record.files)
        if (file.mode == 0700)
            package.executables.insert(file.path);
    package.skipped = record.skipped;
    return package;
}

// A folder that cannot be verified counts as not intact, the same as a changed one.
bool intact(const InstallRecord& record) {
    const auto verification = InstalledSkill::verify(record);
    return verification && verification->intact();
}

// Removes the staging folder `name` beside the Skill folder of `record`, whatever it holds.
void removeBeside(const InstallRecord& record, const std::string& name) {
    if (const Fd parent = openFolder(record.folder.parent_path()))
        SkillInstaller::removeTree(parent.get(), name);
}

// The pending record is discarded on every way out before the exchange: an update that stops there
// leaves the ledger as it was.
class PendingGuard {
public:
    PendingGuard(const InstallLedger& ledger, std::string file) : ledger_(ledger), file_(std::move(file)) {}
    PendingGuard(const PendingGuard&) = delete;
    PendingGuard& operator=(const PendingGuard&) = delete;
    // An empty file name means that keep() was called and the pending record has to stay. Copying
    // is deleted so that one record is not discarded twice.
    ~PendingGuard() {
        if (!file_.empty())
            ledger_.discard(file_);
    }
    void keep() { file_.clear(); }

private:
    const InstallLedger& ledger_; // unowned: the updater's, which outlives this
    std::string file_;
};

} // namespace

SkillUpdater::SkillUpdater(InstallLedger ledger, std::filesystem::path previous, Hooks hooks)
    : ledger_(std::move(ledger)), previous_(std::move(previous)), hooks_(std::move(hooks)) {}

std::optional<SkillUpdater> SkillUpdater::standard() {
    auto ledger = InstallLedger::standard();
    if (!ledger)
        return std::nullopt;
    // Kept versions live beside the ledger's folder, not among the Skills.
    auto previous = ledger->folder().parent_path() / "previous-versions";
    return SkillUpdater(std::move(*ledger), std::move(previous));
}

void SkillUpdater::at(std::string_view moment) const {
    if (hooks_.at)
        hooks_.at(moment);
}

std::filesystem::path SkillUpdater::keptFolder(const std::filesystem::path& folder) const {
    // The hash covers the whole path, so two folders called "demo" under different parents get
    // different slots. Each slot is "demo-" and 16 characters, and holds one version.
    return previous_ /
           (folder.filename().string() + "-" + InstallRecord::sha256(folder.string()).substr(0, 16));
}

Result<SkillUpdater::Outcome> SkillUpdater::update(const InstallRecord& installed,
                                                   const SkillPackage& package, const InstallRecord& fresh,
                                                   std::stop_token token) const {
    // The file contents are held in memory from here on; keep() writes the old version from them
    // after the exchange.
    auto reading = InstalledSkill::read(installed);
    if (!reading)
        return fail(reading.error());
    // A changed Skill is not an error: the outcome carries the verification and the old record,
    // with `replaced` left unset, and nothing has been written yet.
    if (!reading->verification.intact())
        return Outcome{.verification = std::move(reading->verification), .record = installed};

    const auto tag = SkillInstaller::newUuid();
    if (!tag)
        return fail(SkillPackageError(SkillInstaller::writeFailed));
    // The new record exists before anything else, so that whatever stage a crash leaves, the next start
    // finds both records and the staging folder's name.
    auto pending = ledger_.writePending(fresh, *tag);
    if (!pending)
        return fail(Failure::message(notSaved));
    PendingGuard guard(ledger_, pending->file);
    at("pending");

    const SkillInstaller installer(SkillInstaller::Hooks{
        .afterWrite =
            [this](std::size_t written) {
                if (written == 1)
                    at("staging");
            },
        .beforeRename = {},
    });
    // Staging in the parent of the installed folder puts both on one file system, which the
    // exchange needs. The tag is the one in the pending record, from which reconcile() rebuilds
    // the staging name.
    auto staged = installer.stage(package, installed.folder.parent_path(), token, *tag);
    if (!staged)
        return fail(staged.error());
    at("staged");

    // Looked at again just before the exchange: a change made while the new version downloaded counts.
    auto verification = InstalledSkill::verify(installed);
    if (!verification)
        return fail(verification.error());
    if (!verification->intact())
        return Outcome{.verification = std::move(*verification), .record = installed};
    // The last point at which a stop is honoured; past the exchange the update runs to its end.
    if (token.stop_requested())
        return fail(Failure::cancelled());

    const std::string name = installed.folder.filename().string();
    // RENAME_EXCHANGE swaps both names in one step, so the Skill's path names a complete version
    // at every moment. Afterwards the staging name holds the old version.
    if (renameat2(staged->folder(), staged->name().c_str(), staged->folder(), name.c_str(),
                  RENAME_EXCHANGE) != 0)
        return fail(SkillPackageError(exchangeFailed));
    // The new version is in place, so its pending record must now survive an interruption for
    // reconcile() to commit it.
    guard.keep();
    if (Fd flush(openat(staged->folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); flush)
        fsync(flush.get());
    at("swapped");

    // The files read at the start still stand for the old version, because the second verification
    // found the folder unchanged.
    keep(installed, reading->files);
    at("kept");
    SkillInstaller::removeTree(staged->folder(), staged->name()); // the old version, kept above
    staged->moved();

    Outcome outcome{.replaced = true, .verification = std::move(reading->verification), .record = fresh};
    // A commit that fails does not undo the exchange: the update still counts as done, with a
    // warning.
    if (!ledger_.commit(pending->file, fresh))
        outcome.warning = recordLate;
    at("recorded");
    return outcome;
}

// Returns nothing because an update does not fail for want of a kept copy. The early returns
// before the rename leave the former kept version in its slot.
void SkillUpdater::keep(const InstallRecord& record, const std::map<std::string, std::string>& files) const {
    const auto tag = SkillInstaller::newUuid();
    if (!tag)
        return;
    // Written completely under a hidden name first, then traded for the older kept version in one step.
    const std::string name = keptFolder(record.folder).filename().string();
    const std::string fresh = "." + name + "-" + *tag;
    auto written = SkillInstaller().install(packageOf(record, files), previous_ / fresh, {});
    if (!written)
        return;
    const Fd previous = openFolder(previous_);
    if (!previous)
        return;
    {
        // The inner block closes both descriptors before the folder is renamed. The record goes in
        // after the Skill's files and is flushed with its folder, so a slot that takes the final
        // name has its record.
        const Fd folder(
            openat(previous.get(), fresh.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        Fd file(folder ? openat(folder.get(), keptRecord,
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                       : -1);
        if (!file || !writeAll(file.get(), record.encoded()) || fsync(file.get()) != 0 || !file.close() ||
            fsync(folder.get()) != 0) {
            SkillInstaller::removeTree(previous.get(), fresh);
            return;
        }
    }
    // The exchange needs both names to exist. On the first keep for a folder the slot is missing,
    // which gives ENOENT, and a plain rename that refuses to overwrite takes its place.
    if (renameat2(previous.get(), fresh.c_str(), previous.get(), name.c_str(), RENAME_EXCHANGE) != 0 &&
        (errno != ENOENT ||
         renameat2(previous.get(), fresh.c_str(), previous.get(), name.c_str(), RENAME_NOREPLACE) != 0)) {
        SkillInstaller::removeTree(previous.get(), fresh);
        return;
    }
    fsync(previous.get());
    SkillInstaller::removeTree(previous.get(), fresh); // the older kept version, if there was one
}

std::optional<InstallRecord> SkillUpdater::previous(const std::filesystem::path& folder) const {
    const Fd kept = openFolder(keptFolder(folder));
    if (!kept)
        return std::nullopt;
    const auto file = RegularFile::read(kept.get(), keptRecord, largestRecord);
    if (file.state != RegularFile::State::read)
        return std::nullopt;
    auto record = InstallRecord::decode(file.content);
    // The kept record still names the folder the Skill was installed in, not the slot, so this
    // comparison ties the slot to the folder asked about.
    if (!record || record->folder != folder)
        return std::nullopt;
    return std::move(*record);
}

Result<SkillUpdater::Outcome> SkillUpdater::rollback(const InstallRecord& installed,
                                                     std::stop_token token) const {
    const auto kept = previous(installed.folder);
    if (!kept)
        return fail(Failure::message(nothingKept));
    // The Skill's files lie in a subfolder of the slot, next to record.json, so the record is
    // pointed there for verification.
    auto reading = InstalledSkill::read(movedTo(*kept, keptFolder(installed.folder) / kept->name));
    if (!reading || !reading->verification.intact())
        return fail(Failure::message(keptDamaged));
    auto fresh = *kept;
    fresh.installedAt = InstallRecord::now();
    // update() stores the present version in the slot this one came from, so a second rollback
    // returns to it. The kept files are already in memory and do not depend on the slot any more.
    return update(installed, packageOf(*kept, std::move(reading->files)), fresh, token);
}

// Stopped before the exchange, the folder still holds the old version: staging is removed and the
// pending record discarded. Stopped after it, the new version is in the folder: the old one is
// kept if it still waits in staging, and the record is committed.
void SkillUpdater::reconcile() const {
    for (auto& orphan : ledger_.orphans()) {
        const auto& record = orphan.record;
        // Has to equal the name that staging gave the folder for this tag.
        const std::string staging = ".vemo-" + orphan.pending.tag;
        const auto old = ledger_.find(record.folder);
        const auto stagedOld = [&] {
            return old ? InstalledSkill::read(movedTo(old->record, record.folder.parent_path() / staging))
                       : Result<InstalledSkill::Reading>(fail(Failure::message(InstalledSkill::unreadable)));
        };
        // The exchange happened when the folder holds the new version, or when it holds neither version
        // (changed since) while the old one waits intact beside it.
        bool swapped = intact(record);
        // Neither version is intact in the folder, so the staging folder decides: an intact old
        // version there can only have arrived by the exchange.
        if (!swapped && old && !intact(old->record)) {
            const auto beside = stagedOld();
            swapped = beside && beside->verification.intact();
        }
        if (swapped && old)
            if (const auto beside = stagedOld(); beside && beside->verification.intact())
                keep(old->record, beside->files);
        // Removed only after keep() has read the old version from it. The pending record is
        // settled last, so an interruption here leaves it for the next start to find.
        removeBeside(record, staging);
        if (swapped)
            (void)ledger_.commit(orphan.pending.file, record);
        else
            ledger_.discard(orphan.pending.file);
    }
}

} // namespace ostrel
