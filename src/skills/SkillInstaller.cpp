#include "skills/SkillInstaller.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/rand.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/Fd.h"
#include "skills/SkillPackageError.h"

namespace ostrel {
namespace {

constexpr mode_t folderMode = 0700;
constexpr mode_t fileMode = 0600;
constexpr mode_t executableMode = 0700; // a file the repository marks executable, for its owner only

std::unexpected<Failure> refuse(const char* sentence) {
    return fail(SkillPackageError(sentence));
}

std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto slash = text.find('/', start);
        pieces.emplace_back(text.substr(start, slash - start));
        if (slash == std::string_view::npos)
            return pieces;
        start = slash + 1;
    }
}

// The components of an absolute folder below "/", without empty and "." ones (they name the same folder,
// but "link/." would make a status call look through the link). None for a relative path, a ".." or a
// zero byte.
std::optional<std::vector<std::string>> components(const std::filesystem::path& folder) {
    const std::string& text = folder.native();
    if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos)
        return std::nullopt;
    std::vector<std::string> parts;
    for (auto& piece : split(std::string_view(text).substr(1))) {
        if (piece == "..")
            return std::nullopt;
        if (!piece.empty() && piece != ".")
            parts.push_back(std::move(piece));
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts, std::size_t count) {
    std::string path;
    for (std::size_t index = 0; index < count; ++index)
        path += "/" + parts[index];
    return path.empty() ? "/" : path;
}

// Looks at the folder and each ancestor without following links, so that no part of the path is a link
// or a file. /var and /tmp are links on some systems and are taken as they are.
Result<void> checkAncestors(const std::vector<std::string>& parts) {
    bool seenDirectory = false;
    for (std::size_t count = parts.size(); count > 0; --count) {
        const std::string path = joined(parts, count);
        struct stat status {};
        if (lstat(path.c_str(), &status) == 0) {
            if (S_ISDIR(status.st_mode)) {
                seenDirectory = true;
                continue;
            }
            if (count != parts.size() && (path == "/var" || path == "/tmp")) {
                seenDirectory = true;
                continue;
            }
            return refuse(SkillInstaller::notDirectory);
        }
        if (errno == ENOENT)
            continue;
        // Above a folder that is known to exist, an ancestor that may not be looked at is no reason to
        // refuse: the user can reach the folder.
        if ((errno == EPERM || errno == EACCES) && seenDirectory)
            return {};
        return refuse(SkillInstaller::noAccess);
    }
    return {};
}

// Makes `name` inside `parent` as a folder for the owner only, whatever the umask, and opens it. On
// failure the descriptor is empty and errno tells why.
Fd createFolder(int parent, const std::string& name) {
    if (mkdirat(parent, name.c_str(), folderMode) != 0)
        return Fd();
    Fd folder(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder && fchmod(folder.get(), folderMode) != 0) {
        const int error = errno;
        folder.reset();
        errno = error;
    }
    return folder;
}

bool isDirectory(const Fd& fd) {
    struct stat status {};
    return fstat(fd.get(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Opens the folder from "/" down, one component at a time and never through a link, creating the missing
// ones. Everything afterwards is written relative to the descriptor, so a component replaced by a link
// after this point cannot redirect a write.
Result<Fd> openFolder(const std::vector<std::string>& parts) {
    Fd current(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!current)
        return refuse(SkillInstaller::writeFailed);
    for (std::size_t index = 0; index < parts.size(); ++index) {
        const auto& name = parts[index];
        const bool last = index + 1 == parts.size();
        const bool systemLink = index == 0 && (name == "var" || name == "tmp");
        const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC | (systemLink ? 0 : O_NOFOLLOW);
        Fd next(openat(current.get(), name.c_str(), flags));
        if (!next && errno == ENOENT) {
            next = createFolder(current.get(), name);
            if (!next && errno != EEXIST)
                return refuse(SkillInstaller::writeFailed);
            if (!next) // made by someone else meanwhile: taken only on the same terms as an existing one
                next = Fd(openat(current.get(), name.c_str(), flags));
        }
        if (!next && errno != ELOOP && errno != ENOTDIR)
            return refuse(SkillInstaller::writeFailed);
        if (!next || !isDirectory(next))
            return refuse(last ? SkillInstaller::linkedFolder : SkillInstaller::notDirectory);
        current = std::move(next);
    }
    return current;
}

} // namespace

std::optional<std::string> SkillInstaller::newUuid() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return std::nullopt;
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int index = 0; index < 16; ++index) {
        if (index == 4 || index == 6 || index == 8 || index == 10)
            text += '-';
        text += digits[bytes[index] >> 4];
        text += digits[bytes[index] & 0x0f];
    }
    return text;
}

namespace {

struct CloseDirectory {
    void operator()(DIR* stream) const { closedir(stream); }
};

void removeBelow(int parent, const std::string& name, int depth) {
    const int raw = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (raw < 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            unlinkat(parent, name.c_str(), 0);
        return;
    }
    std::unique_ptr<DIR, CloseDirectory> stream(fdopendir(raw));
    if (!stream) {
        ::close(raw);
        return;
    }
    std::vector<std::string> entries;
    while (const dirent* entry = readdir(stream.get())) {
        const std::string_view entryName = entry->d_name;
        if (entryName != "." && entryName != "..")
            entries.emplace_back(entryName);
    }
    const int folder = dirfd(stream.get());
    for (const auto& entry : entries)
        if (unlinkat(folder, entry.c_str(), 0) != 0 && errno == EISDIR && depth < 64)
            removeBelow(folder, entry, depth + 1);
    stream.reset();
    unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// Opens `path` inside `folder` one component at a time, never through a link.
Fd openInside(int folder, const std::string& path, int flags) {
    auto parts = split(path);
    const std::string leaf = std::move(parts.back());
    parts.pop_back();
    Fd holder;
    for (const auto& name : parts) {
        holder = Fd(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!holder)
            return Fd();
        folder = holder.get();
    }
    return Fd(openat(folder, leaf.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
}

// What was written into the staging folder, to be made durable as a whole before the rename. Flushing
// each file as it is written makes the file system commit its journal and flush the device once per file,
// one after the other. Here every file's write-back starts as it is written, and the flushes wait side by
// side only when all are written: one journal commit carries them all, and the block layer merges device
// flushes that wait at the same time. Their order does not matter, since nothing is visible under the
// final name before the rename. Only names are kept, not descriptors: a Skill may have more files and
// folders than the process may hold open.
class Written {
public:
    Written() : paths_{"."} {} // the staging folder itself
    void add(std::string path) { paths_.push_back(std::move(path)); }

    // Makes every file and folder inside `staging`, and `staging` itself, durable.
    [[nodiscard]] bool flush(int staging) const {
        constexpr std::size_t flushers = 8;
        std::atomic<std::size_t> next{0};
        std::atomic<bool> failed{false};
        const auto flushSome = [&] {
            for (std::size_t index; !failed && (index = next++) < paths_.size();) {
                Fd fd = openInside(staging, paths_[index], O_RDONLY);
                if (!fd || fsync(fd.get()) != 0 || !fd.close())
                    failed = true;
            }
        };
        {
            std::vector<std::jthread> helpers;
            for (std::size_t count = 1; count < std::min(flushers, paths_.size()); ++count)
                helpers.emplace_back(flushSome);
            flushSome();
        } // joins the helpers
        return !failed;
    }

private:
    std::vector<std::string> paths_;
};

// Writes one file of the package at `path` inside the staging folder, creating its parent folders, and
// notes both in `written`. Its write-back starts at once; flushing waits for it later.
Result<void> writeFile(int staging, const std::string& path, const std::string& content, mode_t mode,
                       Written& written) {
    auto parts = split(path);
    const std::string leaf = std::move(parts.back());
    parts.pop_back();
    Fd holder;
    int folder = staging;
    std::string folderPath;
    for (const auto& name : parts) {
        folderPath += folderPath.empty() ? name : "/" + name;
        Fd next(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next && errno == ENOENT) {
            next = createFolder(folder, name);
            if (next)
                written.add(folderPath);
        }
        if (!next)
            return refuse(SkillInstaller::writeFailed);
        holder = std::move(next);
        folder = holder.get();
    }
    Fd file(openat(folder, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fileMode));
    if (!file || fchmod(file.get(), mode) != 0 || !writeAll(file.get(), content))
        return refuse(SkillInstaller::writeFailed);
    sync_file_range(file.get(), 0, 0, SYNC_FILE_RANGE_WRITE); // only a head start: the flush decides
    if (!file.close())
        return refuse(SkillInstaller::writeFailed);
    written.add(path);
    return {};
}

} // namespace

SkillInstaller::Staged::Staged(Fd folder, std::filesystem::path path, std::string name)
    : folder_(std::move(folder)), path_(std::move(path)), name_(std::move(name)) {}

SkillInstaller::Staged::Staged(Staged&& other) noexcept
    : folder_(std::move(other.folder_)), path_(std::move(other.path_)),
      name_(std::exchange(other.name_, {})) {}

SkillInstaller::Staged::~Staged() {
    if (folder_ && !name_.empty())
        removeTree(folder_.get(), name_);
}

void SkillInstaller::removeTree(int parent, const std::string& name) {
    removeBelow(parent, name, 0);
}

Result<SkillInstaller::Staged> SkillInstaller::stage(const SkillPackage& package,
                                                     const std::filesystem::path& folder,
                                                     std::stop_token token, const std::string& tag) const {
    // Checked again here, because the writer joins the package's names to descriptors as they are.
    if (auto valid = package.validateFiles(); !valid)
        return fail(valid.error());

    const auto parts = components(folder);
    if (!parts)
        return refuse(notLocal);
    if (auto checked = checkAncestors(*parts); !checked)
        return fail(checked.error());

    auto opened = openFolder(*parts);
    if (!opened)
        return fail(opened.error());

    const auto uuid = tag.empty() ? SkillInstaller::newUuid() : std::optional(tag);
    if (!uuid)
        return refuse(writeFailed);
    const std::string stagingName = ".vemo-" + *uuid;
    if (mkdirat(opened->get(), stagingName.c_str(), folderMode) != 0)
        return refuse(writeFailed);
    Staged staged(std::move(*opened), joined(*parts, parts->size()), stagingName);
    Fd stagingFolder(
        openat(staged.folder(), stagingName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!stagingFolder || fchmod(stagingFolder.get(), folderMode) != 0)
        return refuse(writeFailed);

    Written written;
    std::size_t count = 0;
    for (const auto& [path, content] : package.files) {
        if (token.stop_requested())
            return fail(Failure::cancelled());
        const mode_t mode = package.executables.contains(path) ? executableMode : fileMode;
        if (auto wrote = writeFile(stagingFolder.get(), path, content, mode, written); !wrote)
            return fail(wrote.error());
        if (hooks_.afterWrite)
            hooks_.afterWrite(++count);
    }
    // Nothing takes the final name before all of it is on the disk.
    if (!written.flush(stagingFolder.get()))
        return refuse(writeFailed);
    return staged;
}

Result<std::filesystem::path> SkillInstaller::install(const SkillPackage& package,
                                                      const std::filesystem::path& folder,
                                                      std::stop_token token) const {
    auto staged = stage(package, folder, token);
    if (!staged)
        return fail(staged.error());

    if (hooks_.beforeRename)
        hooks_.beforeRename();
    if (token.stop_requested())
        return fail(Failure::cancelled());

    // No fallback to a plain rename where the file system lacks RENAME_NOREPLACE: that could replace a
    // Skill that appeared meanwhile.
    if (renameat2(staged->folder(), staged->name().c_str(), staged->folder(), package.name.c_str(),
                  RENAME_NOREPLACE) != 0)
        return refuse(errno == EEXIST ? exists : renameFailed);
    staged->moved();
    if (Fd flush(openat(staged->folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); flush)
        fsync(flush.get()); // the rename is done; a flush that fails changes nothing for the user
    return staged->path() / package.name;
}

Result<std::filesystem::path> SkillPackage::install(const std::filesystem::path& folder,
                                                    std::stop_token stop) const {
    return SkillInstaller().install(*this, folder, std::move(stop));
}

} // namespace ostrel
