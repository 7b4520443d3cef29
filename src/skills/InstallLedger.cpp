/*
 * Keeps one JSON file per installed Skill in a data folder and replaces records without exposing a
 * half-written one. A record is first written, locked and flushed under a hidden pending name,
 * then renamed to its final name, after which older records of the same folder are removed; a
 * pending file can also be dropped. Pending files whose lock is free are offered as orphans, with
 * their lock taken. Lookups and the cleanup after a rename go through one listing, which skips
 * hidden names and sorts newest first. The state shared between processes is the folder itself,
 * with the locks on its pending files.
 */
#include "skills/InstallLedger.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/rand.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include "base/Fd.h"
#include "base/Settings.h"
#include "skills/RegularFile.h"
#include "skills/SkillHost.h"

namespace ostrel {
namespace {

// In bytes; the limit passed to RegularFile::read for pending and final records alike.
constexpr std::size_t largestRecord = 1'048'576;

// Refuses a symbolic link as the last part of the path. Callers work relative to this descriptor,
// so they stay in the same folder even if its path is renamed meanwhile.
Fd openFolder(const std::filesystem::path& folder) {
    return Fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Creates `folder` and its missing parents for the owner only, as the XDG rules ask of data folders.
bool makeFolders(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    // For /home/u this tries "/", "/home" and "/home/u" in turn. Parts that exist give EEXIST and
    // keep their mode; a plain file in the last place also gives EEXIST and is caught later by
    // O_DIRECTORY.
    for (const auto& part : folder) {
        partial /= part;
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// Two digits per byte, so 4 bytes give 8 characters; empty when the random generator fails.
std::optional<std::string> randomHex(std::size_t bytes) {
    std::vector<unsigned char> random(bytes);
    if (RAND_bytes(random.data(), static_cast<int>(bytes)) != 1)
        return std::nullopt;
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (const auto byte : random) {
        out += hex[byte >> 4];
        out += hex[byte & 0xF];
    }
    return out;
}

// closedir also closes the descriptor that fdopendir took over.
struct CloseDirectory {
    void operator()(DIR* stream) const { closedir(stream); }
};

} // namespace

std::optional<InstallLedger> InstallLedger::standard() {
    std::filesystem::path base;
    // A relative or empty XDG_DATA_HOME is ignored and the home folder used instead.
    if (const char* dataHome = std::getenv("XDG_DATA_HOME"); dataHome && dataHome[0] == '/')
        base = dataHome;
    else if (const auto home = SkillHost::homeFolder())
        base = *home / ".local/share";
    else
        return std::nullopt;
    return InstallLedger(base / Settings::current().appId / "installed-skills");
}

// The returned Pending holds the lock. The kernel drops it once the descriptor is closed, also
// when the process dies, and that is how orphans() tells an abandoned file from one in use.
Result<InstallLedger::Pending> InstallLedger::writePending(const InstallRecord& record,
                                                           const std::string& tag) const {
    const Failure failed = Failure::message(writeFailed);
    if (!makeFolders(folder_))
        return fail(failed);
    const Fd folder = openFolder(folder_);
    if (!folder)
        return fail(failed);
    Pending pending{".update-" + tag + ".json", tag, {}};
    // O_EXCL makes a tag already in use fail here instead of overwriting another writer's file.
    pending.lock = Fd(
        openat(folder.get(), pending.file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!pending.lock)
        return fail(failed);
    // Locked before a byte is written: whoever finds it unlocked and readable knows its writer is gone.
    const bool written = flock(pending.lock.get(), LOCK_EX | LOCK_NB) == 0 &&
                         fchmod(pending.lock.get(), 0600) == 0 &&
                         writeAll(pending.lock.get(), record.encoded()) && fsync(pending.lock.get()) == 0;
    // The chain stops at its first failing step, which includes another process locking the new
    // file first. The partial file is removed so that it does not stay behind.
    if (!written) {
        unlinkat(folder.get(), pending.file.c_str(), 0);
        return fail(failed);
    }
    // Flushing the file does not cover its directory entry, which needs a flush of the folder.
    fsync(folder.get());
    return pending;
}

Result<std::string> InstallLedger::commit(const std::string& file, const InstallRecord& record) const {
    const Failure failed = Failure::message(writeFailed);
    const Fd folder = openFolder(folder_);
    const auto suffix = randomHex(4);
    if (!folder || !suffix)
        return fail(failed);
    // Drops the separators, so a time of 10:20:30.5 contributes 1020305 to the file name. The
    // random suffix keeps apart records with the same time.
    std::string stamp;
    for (const char c : record.installedAt)
        if (c != '-' && c != ':' && c != '.')
            stamp += c;
    const std::string name = stamp + "-" + *suffix + ".json";
    // The rename is atomic, and RENAME_NOREPLACE makes it fail rather than overwrite an existing
    // record. On failure the pending file stays where it was, for the caller to discard.
    if (renameat2(folder.get(), file.c_str(), folder.get(), name.c_str(), RENAME_NOREPLACE) != 0)
        return fail(failed);
    fsync(folder.get()); // the record is in place; a failed flush changes nothing the user can act on

    // The record describes what now stands in the folder: older records of it are stale.
    for (const auto& entry : list().entries)
        if (entry.file != name && entry.record.folder == record.folder)
            unlinkat(folder.get(), entry.file.c_str(), 0);
    // Results of the removals above are ignored: the new record counts as committed even if an
    // older one could not be deleted.
    return name;
}

void InstallLedger::discard(const std::string& file) const {
    if (const Fd folder = openFolder(folder_); folder && unlinkat(folder.get(), file.c_str(), 0) == 0)
        fsync(folder.get());
}

// Each orphan is returned with its lock held, so another process scanning at the same time skips
// it until the caller lets go.
std::vector<InstallLedger::Orphan> InstallLedger::orphans() const {
    std::vector<Orphan> found;
    const int raw = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (raw < 0)
        return found;
    // fdopendir owns `raw` only when it succeeds; on failure it has to be closed by hand.
    std::unique_ptr<DIR, CloseDirectory> stream(fdopendir(raw));
    if (!stream) {
        ::close(raw);
        return found;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(stream.get())) {
        const std::string_view name = entry->d_name;
        if (name.starts_with(".update-") && name.ends_with(".json"))
            names.emplace_back(name);
    }
    for (const auto& name : names) {
        Fd lock(openat(dirfd(stream.get()), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!lock || flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
            continue; // its writer is still at work
        const auto file = RegularFile::read(dirfd(stream.get()), name, largestRecord);
        // A file that cannot be read or decoded is left in place, and its lock is released as
        // `lock` goes out of scope.
        if (file.state != RegularFile::State::read)
            continue;
        auto record = InstallRecord::decode(file.content);
        if (!record)
            continue;
        // 8 and 5 are the lengths of ".update-" and ".json": ".update-3fa0.json" has 17 characters
        // and yields the 4 of "3fa0". Both ends were matched above and cannot overlap, so the
        // subtraction does not wrap.
        const std::string tag = name.substr(8, name.size() - 8 - 5);
        found.push_back({{name, tag, std::move(lock)}, std::move(*record)});
    }
    return found;
}

// `pending` keeps its lock until the function returns, so orphans() elsewhere cannot pick the file
// up between writing and renaming.
Result<std::string> InstallLedger::write(const InstallRecord& record) const {
    const auto tag = randomHex(8);
    if (!tag)
        return fail(Failure::message(writeFailed));
    auto pending = writePending(record, *tag);
    if (!pending)
        return fail(pending.error());
    auto written = commit(pending->file, record);
    if (!written)
        discard(pending->file);
    return written;
}

// A folder that is missing or cannot be opened gives an empty listing, not an error.
InstallLedger::Listing InstallLedger::list() const {
    Listing listing;
    const int raw = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (raw < 0)
        return listing;
    std::unique_ptr<DIR, CloseDirectory> stream(fdopendir(raw));
    if (!stream) {
        ::close(raw);
        return listing;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(stream.get())) {
        const std::string_view name = entry->d_name;
        // The test for a leading dot is what keeps pending files out of the listing.
        if (!name.starts_with('.') && name.ends_with(".json"))
            names.emplace_back(name);
    }
    for (const auto& name : names) {
        const auto file = RegularFile::read(dirfd(stream.get()), name, largestRecord);
        std::optional<InstallRecord> record;
        if (file.state == RegularFile::State::read)
            if (auto decoded = InstallRecord::decode(file.content))
                record = std::move(*decoded);
        // Files that fail to read or decode are reported by name, so one bad record does not hide
        // the others.
        if (record)
            listing.entries.push_back({name, std::move(*record)});
        else
            listing.damaged.push_back(name);
    }
    // Descending, so newest first; the file name settles equal times and keeps the order the same
    // from call to call.
    std::ranges::sort(listing.entries, [](const Entry& a, const Entry& b) {
        return std::tie(a.record.installedAt, a.file) > std::tie(b.record.installedAt, b.file);
    });
    std::ranges::sort(listing.damaged);
    return listing;
}

std::optional<InstallLedger::Entry> InstallLedger::find(const std::filesystem::path& folder) const {
    // The first match is the newest because list() is sorted. The loop keeps the temporary listing
    // alive, so the entry can be moved out of it.
    for (auto& entry : list().entries)
        if (entry.record.folder == folder)
            return std::move(entry);
    return std::nullopt;
}

// Keeps the order of list(), newest first.
std::vector<InstallRecord> InstallLedger::ofResource(const std::string& resourceId) const {
    std::vector<InstallRecord> records;
    for (auto& entry : list().entries)
        if (entry.record.resourceId == resourceId)
            records.push_back(std::move(entry.record));
    return records;
}

Result<void> InstallLedger::forget(const std::string& file) const {
    const Fd folder = openFolder(folder_);
    // A name with a slash is refused because it could lead outside the folder. Unlike discard(), a
    // file that is already gone is reported as a failure.
    if (file.find('/') != std::string::npos || !folder || unlinkat(folder.get(), file.c_str(), 0) != 0)
        return fail(Failure::message("无法删除安装记录，请检查数据目录的权限。"));
    fsync(folder.get());
    return {};
}

} // namespace ostrel
