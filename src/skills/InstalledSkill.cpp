/*
 * Opens a recorded folder one component at a time from the root, walks its tree through
 * descriptors and sorts what it finds into unchanged, changed, missing, added and unsafe. `verify`
 * returns that result, `read` also keeps the contents, and `remove` goes on to delete only when
 * nothing differs. All three call `openInstalled` first, take an empty optional to mean the folder
 * is gone, and otherwise run a fresh `Walk`. A folder that differs is a successful result, not a
 * failure, so callers must look at the state as well.
 */
#include "skills/InstalledSkill.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "base/Fd.h"
#include "skills/RegularFile.h"

namespace ostrel {
namespace {

using Verification = InstalledSkill::Verification;

// Bounds the recursion and the descriptors it holds open. The Skill folder is depth 0; a folder
// found inside one at depth 32 is not entered but reported as unsafe.
constexpr int deepest = 32;

std::unexpected<Failure> refuse(const char* sentence) {
    return fail(Failure::message(sentence));
}

struct CloseDirectory {
    void operator()(DIR* stream) const { closedir(stream); }
};

// The Skill folder and the folder that holds it, both opened from "/" down without following a link
// (except /var and /tmp, which are system links on some machines, as the installer takes them).
struct Opened {
    // Kept open so that `remove` can delete the Skill folder's own name relative to it.
    Fd parent;
    Fd skill;            // empty when the folder is gone or not a real folder
    bool linked = false; // the Skill folder's own name is a link or a file
};

// Has three outcomes: a failure when the path cannot be examined, an empty optional when some
// component does not exist, and otherwise the opened pair.
Result<std::optional<Opened>> openInstalled(const std::filesystem::path& folder) {
    std::vector<std::string> parts;
    for (const auto& part : folder.relative_path())
        parts.push_back(part.string());
    // The root itself has no parts, and `parts.back()` below needs at least one.
    if (!folder.is_absolute() || parts.empty())
        return refuse(InstalledSkill::unreadable);
    Opened opened;
    // `O_PATH` is enough to step through an ancestor and does not require permission to list it.
    opened.parent = Fd(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    // Stops before the last part: for "/home/u/skills/pdf" it opens "home", "u" and "skills", and
    // "pdf" is opened after the loop under stricter handling.
    for (std::size_t index = 0; index + 1 < parts.size(); ++index) {
        // Only the first component gets this exception: "/tmp/x" may pass through a link,
        // "/srv/tmp/x" may not.
        const bool systemLink = index == 0 && (parts[0] == "var" || parts[0] == "tmp");
        Fd next(openat(opened.parent.get(), parts[index].c_str(),
                       O_PATH | O_DIRECTORY | O_CLOEXEC | (systemLink ? 0 : O_NOFOLLOW)));
        if (!next && errno == ENOENT)
            return std::optional<Opened>();
        // A link or a plain file standing where a folder is expected gives one of these two
        // errors.
        if (!next && (errno == ELOOP || errno == ENOTDIR))
            return refuse(InstalledSkill::linkedAncestor);
        if (!next)
            return refuse(InstalledSkill::unreadable);
        opened.parent = std::move(next);
    }
    // Opened for reading, unlike its ancestors, because its entries will be listed.
    opened.skill = Fd(
        openat(opened.parent.get(), parts.back().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.skill) {
        if (errno == ENOENT)
            return std::optional<Opened>();
        if (errno != ELOOP && errno != ENOTDIR)
            return refuse(InstalledSkill::unreadable);
        // Not a failure: the walk reports this as a difference, which also stops `remove`.
        opened.linked = true;
    }
    return std::optional<Opened>(std::move(opened));
}

// One walk of the Skill folder against the record.
class Walk {
public:
    // The walk keeps pointers to the record's files, so the record must outlive it. The lists add
    // up over a run, so each object serves one run.
    explicit Walk(const InstallRecord& record, std::map<std::string, std::string>* contents = nullptr)
        : skipped_(record.skipped), contents_(contents) {
        for (const auto& file : record.files) {
            files_.emplace(file.path, &file);
            // Collects every ancestor of the file: "a/b/c.txt" adds "a" and "a/b".
            for (auto slash = file.path.find('/'); slash != std::string::npos;
                 slash = file.path.find('/', slash + 1))
                folders_.insert(file.path.substr(0, slash));
        }
    }

    Result<Verification> run(const Opened& opened) {
        if (opened.linked) {
            // Nothing gets looked at in this case, so every recorded file is also listed as
            // missing below.
            verification_.unsafe.push_back(".");
        } else if (auto walked = folder(opened.skill.get(), "", 0); !walked) {
            return fail(walked.error());
        }
        for (const auto& [path, file] : files_)
            if (!seen_.contains(path))
                verification_.missing.push_back(path);
        // Directory order is arbitrary, so these lists are sorted to give stable results.
        // `missing` was filled from a map and is in order already.
        for (auto* list :
             {&verification_.unchanged, &verification_.changed, &verification_.added, &verification_.unsafe})
            std::ranges::sort(*list);
        const bool intact = verification_.changed.empty() && verification_.missing.empty() &&
                            verification_.added.empty() && verification_.unsafe.empty();
        verification_.state = intact ? Verification::State::intact : Verification::State::changed;
        verification_.skipped = skipped_;
        return verification_;
    }

private:
    Result<void> folder(int fd, const std::string& prefix, int depth) {
        // `closedir` closes the descriptor its stream was made from, and the caller still needs
        // `fd` to open the entries.
        const int raw = dup(fd);
        std::unique_ptr<DIR, CloseDirectory> stream(raw >= 0 ? fdopendir(raw) : nullptr);
        if (!stream) {
            // `fdopendir` takes over the descriptor only on success, so after a failure it must be
            // closed here.
            if (raw >= 0)
                ::close(raw);
            return refuse(InstalledSkill::unreadable);
        }
        // A duplicate shares its read position with the original, so the listing is set back to
        // the start.
        rewinddir(stream.get());
        std::vector<std::string> names;
        // `readdir` returns null both at the end and on an error; only `errno` tells them apart.
        errno = 0;
        while (const dirent* entry = readdir(stream.get())) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..")
                names.emplace_back(name);
        }
        if (errno != 0)
            return refuse(InstalledSkill::unreadable);
        // Closed before recursing, so that each nested level holds one descriptor fewer.
        stream.reset();
        for (const auto& name : names)
            if (auto looked = entry(fd, name, prefix + name, depth); !looked)
                return looked;
        return {};
    }

    Result<void> entry(int fd, const std::string& name, const std::string& path, int depth) {
        struct stat status {};
        // An entry that vanished after the listing is passed over; if it was recorded, it ends up
        // as missing because it was not marked as seen.
        if (fstatat(fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? Result<void>() : refuse(InstalledSkill::unreadable);
        if (S_ISDIR(status.st_mode)) {
            // An unrecorded folder is still walked, so its contents are listed as well. This also
            // reports empty folders, which hold no file to give them away.
            if (!folders_.contains(path))
                verification_.added.push_back(path + "/");
            const Fd inner(openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!inner || depth >= deepest) {
                verification_.unsafe.push_back(path);
                return {};
            }
            return folder(inner.get(), path + "/", depth + 1);
        }
        if (!S_ISREG(status.st_mode)) {
            verification_.unsafe.push_back(path);
            return {};
        }
        const auto recorded = files_.find(path);
        // The skipped list is not consulted: a file left out at install that is there now counts
        // as added.
        if (recorded == files_.end()) {
            verification_.added.push_back(path);
            return {};
        }
        // Marked before the comparison, so a changed file is not reported as missing too.
        seen_.insert(path);
        const auto& file = *recorded->second;
        // A different size settles the matter without reading the content.
        if (static_cast<std::uint64_t>(status.st_size) != file.size) {
            verification_.changed.push_back(path);
            return {};
        }
        auto read = RegularFile::read(fd, name, file.size);
        switch (read.state) {
        case RegularFile::State::unreadable:
            return refuse(InstalledSkill::unreadable);
        case RegularFile::State::notRegular: // replaced since the look above
            verification_.unsafe.push_back(path);
            return {};
        case RegularFile::State::tooLarge:
            verification_.changed.push_back(path);
            return {};
        case RegularFile::State::read:
            break;
        }
        // A file whose bits were changed runs, or no longer runs, other than it was installed to.
        const bool same = read.content.size() == file.size &&
                          InstallRecord::sha256(read.content) == file.sha256 &&
                          (status.st_mode & 07777) == file.mode;
        (same ? verification_.unchanged : verification_.changed).push_back(path);
        // The content is moved only after it has been hashed, and only from a file that matched.
        if (same && contents_)
            contents_->emplace(path, std::move(read.content));
        return {};
    }

    std::map<std::string, const InstallRecord::File*> files_;
    std::set<std::string> folders_; // every folder that holds a recorded file
    std::set<std::string> seen_;
    std::vector<std::string> skipped_;
    Verification verification_;
    std::map<std::string, std::string>* contents_; // unowned, may be null: where read content is kept
};

// Removes the recorded files below `prefix` inside `fd`, then the recorded folders, deepest first.
bool removeBelow(int fd, const InstallRecord& record, const std::string& prefix) {
    // A set, because "a/x" and "a/y" name the same folder "a", which must be entered and removed
    // once.
    std::set<std::string> folders;
    for (const auto& file : record.files) {
        // A non-empty prefix ends in "/", so "a/" does not take in "ab/x".
        if (!file.path.starts_with(prefix))
            continue;
        // With prefix "a/", the path "a/b/c" leaves "b/c", so "b" is noted as a folder and its
        // file waits for the recursion.
        const std::string rest = file.path.substr(prefix.size());
        const auto slash = rest.find('/');
        if (slash == std::string::npos) {
            // Without `AT_REMOVEDIR` this call does not delete a directory. The first failure ends
            // the whole removal, and files already deleted are not restored.
            if (unlinkat(fd, rest.c_str(), 0) != 0)
                return false;
        } else {
            folders.insert(rest.substr(0, slash));
        }
    }
    for (const auto& name : folders) {
        const Fd inner(openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!inner || !removeBelow(inner.get(), record, prefix + name + "/") ||
            unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0)
            return false;
    }
    return true;
}

} // namespace

const char* InstalledSkill::Verification::key(State state) {
    switch (state) {
    case State::intact:
        return "intact";
    case State::changed:
        return "changed";
    case State::gone:
        return "gone";
    }
    return "";
}

bool InstalledSkill::present(const InstallRecord& record) {
    struct stat status {};
    // Any error other than "no such file" counts as present, for instance a parent that denies
    // access, since absence is then not proved.
    return lstat(record.folder.c_str(), &status) == 0 || errno != ENOENT;
}

Result<InstalledSkill::Verification> InstalledSkill::verify(const InstallRecord& record) {
    auto opened = openInstalled(record.folder);
    if (!opened)
        return fail(opened.error());
    if (!*opened)
        return Verification{.state = Verification::State::gone};
    return Walk(record).run(**opened);
}

Result<InstalledSkill::Reading> InstalledSkill::read(const InstallRecord& record) {
    auto opened = openInstalled(record.folder);
    if (!opened)
        return fail(opened.error());
    if (!*opened)
        return Reading{{.state = Verification::State::gone}};
    Reading reading;
    auto verification = Walk(record, &reading.files).run(**opened);
    if (!verification)
        return fail(verification.error());
    reading.verification = std::move(*verification);
    // A partial set of files must not pass for a copy of the Skill, so one difference drops them
    // all.
    if (!reading.verification.intact())
        reading.files.clear();
    return reading;
}

Result<InstalledSkill::Verification> InstalledSkill::remove(const InstallRecord& record) {
    auto opened = openInstalled(record.folder);
    if (!opened)
        return fail(opened.error());
    if (!*opened)
        return Verification{.state = Verification::State::gone};
    auto verification = Walk(record).run(**opened);
    // Both a failure and a folder that differs leave here, before anything has been deleted.
    if (!verification || !verification->intact())
        return verification;
    // Everything below goes through the descriptors just verified: the files and folders are removed by
    // name relative to them, so a link planted meanwhile is at worst removed itself, never followed, and
    // anything added meanwhile keeps its folder in place.
    const auto& skill = **opened;
    if (!removeBelow(skill.skill.get(), record, "") ||
        unlinkat(skill.parent.get(), record.folder.filename().c_str(), AT_REMOVEDIR) != 0)
        return refuse(interrupted);
    // This is the state from before the deletion, so `intact` is how a caller learns that the
    // folder was removed.
    return verification;
}

} // namespace ostrel
