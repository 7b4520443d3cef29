// A Skill folder read at one pinned commit and verified file by file; it lives in memory until installed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/Failure.h"
#include "skills/FrontMatter.h"
#include "skills/SkillPackageError.h"

namespace ostrel {

class HttpSession;

// How SkillPackage::fetch reads a Skill beyond its source.
struct SkillFetchOptions {
    // Hidden regular files (and folders of them) are left out and listed in `skipped` instead of refusing
    // the package; links, special files and unsafe paths are refused all the same.
    bool skipHidden = false;
    // Called on the fetching thread with a line of progress.
    std::function<void(const std::string&)> progress = {};
};

struct SkillPackage {
    std::string name;       // the catalogue's English name; SKILL.md declares the same
    std::string repository; // "owner/repo"
    std::string path;       // folder inside the repository, no leading or trailing "/"; "" is the root
    std::string commit;     // 40 lowercase hexadecimal digits
    // Path relative to the Skill folder ("/"-separated, case as in the repository) to exact content.
    std::map<std::string, std::string> files;
    // The keys of `files` that the repository marks executable (git mode 100755): the installer writes
    // them 0700, every other file 0600.
    std::set<std::string> executables = {};
    // Hidden files of the Skill folder left out at the user's choice (install --skip-hidden), sorted.
    std::vector<std::string> skipped = {};

    friend bool operator==(const SkillPackage&, const SkillPackage&) = default;

    // The commit lookup of the GitHub REST API (other keys are ignored).
    struct Revision {
        struct Meta {
            struct Root {
                std::string sha; // the commit's root tree
            };
            Root tree;
        };
        std::string sha; // the commit id
        Meta commit;

        // A missing required key or a wrong JSON type fails with a transport failure (the caller's mapping
        // turns it into its own sentence).
        [[nodiscard]] static Result<Revision> decode(std::string_view json);
    };

    // The recursive tree listing of the GitHub REST API.
    struct Tree {
        struct Entry {
            std::string path; // full path in the repository
            std::string type; // "blob", "tree", "commit", …
            std::string mode; // six-digit git file mode
            std::string sha;
            std::optional<std::int64_t> size; // given for blobs
        };
        std::string sha;
        bool truncated = false;
        std::vector<Entry> tree;

        [[nodiscard]] static Result<Tree> decode(std::string_view json);
    };

    static constexpr std::size_t maxFiles = 160;
    static constexpr std::size_t maxFileSize = 2'097'152;
    static constexpr std::size_t maxTotalSize = 8'388'608;

    // A safe relative path: non-empty, at most 1,024 UTF-8 bytes and 16 components, each component non-empty,
    // at most 240 bytes, not hidden, not ending in ".", free of control, format, bidirectional and `\:%?#`
    // characters and of surrounding white space. Also used for refs and names.
    static bool safe(std::string_view text);
    // A path that is unsafe only because some of its components are hidden (".env", ".cache/x"): every
    // component is otherwise safe, and none is "." or "..". Such files may be left out at the user's
    // choice; nothing else may.
    static bool hidden(std::string_view text);
    // Repository "owner/repo", Skill folder and English name as a catalogue install guide gives them.
    [[nodiscard]] static Result<void> validate(std::string_view repository, std::string_view path,
                                               std::string_view name);
    // The git blob id (40 lowercase hexadecimal digits) of `content`.
    static std::string blobId(std::string_view content);
    // Whether downloaded content is exactly the blob a listing announced with `size` and `blobId`.
    static bool matchesBlob(std::string_view content, std::int64_t size, std::string_view blobId);
    // Whether content is a Git LFS pointer file rather than the file itself.
    static bool isLfsPointer(std::string_view content);

    // The whole-package check that every package passes before it is handed out or installed: source,
    // commit, limits, paths, and a SKILL.md whose front matter declares `name`.
    [[nodiscard]] Result<void> validateFiles() const;
    // The YAML header of SKILL.md, when the package has one that reads.
    std::optional<FrontMatter> frontMatter() const;

    // Reads a gzip-compressed tar archive of the whole repository at `commit` (as the GitHub archive host
    // serves it), proves it belongs to that commit and keeps only the Skill folder's files.
    [[nodiscard]] static Result<SkillPackage> archive(std::string_view data, const std::string& repository,
                                                      const std::string& path, const std::string& commit,
                                                      const std::string& name, std::stop_token stop = {},
                                                      bool skipHidden = false);

    // The Skill folder `path` of the public GitHub repository `repository` at `ref` (empty means "HEAD"),
    // pinned to one commit and verified byte for byte, with `expectedName` as its name. A full lowercase
    // commit id is read from the repository archive; any other ref is resolved through the REST API and
    // the folder's files are downloaded one by one (at most four at once) and checked against their blob
    // ids. Blocks; call it off the main thread. Ends with Failure::cancelled() once `stop` is triggered.
    // When the archive would pass a size bound (announced, streamed or inflated), the same fetch goes on by
    // the listing road for the Skill's folder alone, pinned to the same commit, and says so through
    // `progress` (`largeRepository`).
    using Options = SkillFetchOptions;
    static constexpr const char* largeRepository = "仓库较大，改为逐个文件获取";
    [[nodiscard]] static Result<SkillPackage> fetch(const std::string& repository, const std::string& path,
                                                    const std::string& ref, const std::string& expectedName,
                                                    std::stop_token stop = {}, const Options& options = {});
    // One GET of `url` on `session`, which must name one of the GitHub hosts of the settings over HTTPS:
    // the whole body of a 200 answer, at most `limit` bytes.
    [[nodiscard]] static Result<std::string> read(const HttpSession& session, const std::string& url,
                                                  std::size_t limit, std::stop_token stop);
    // The same, handing the body to `onBody` piece by piece as it arrives instead of keeping it. A piece
    // may arrive before a later fault fails the read.
    [[nodiscard]] static Result<void> read(const HttpSession& session, const std::string& url,
                                           std::size_t limit, std::stop_token stop,
                                           const std::function<void(std::string_view)>& onBody);

    // Writes the package into the skills folder `folder` as a new sub-folder named after the package and
    // returns that sub-folder; never overwrites and never follows a link.
    [[nodiscard]] Result<std::filesystem::path> install(const std::filesystem::path& folder,
                                                        std::stop_token stop = {}) const;
};

} // namespace ostrel
