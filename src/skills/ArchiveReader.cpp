// A narrow tar reader for the repository archives of the GitHub archive host: a pax global header naming
// the commit, ustar entries below one top folder, and single-record pax headers for long paths. Everything
// else is refused with one message, so that no other tar reader can see different files in an archive that
// passed here.
#include <algorithm>
#include <optional>
#include <set>

#include "base/Text.h"
#include "skills/Inflater.h"
#include "skills/SkillPackage.h"
#include "skills/Utf8.h"

namespace ostrel {
namespace {

constexpr std::size_t block = 512;
constexpr std::size_t maxInflated = 67'108'864;
constexpr std::size_t maxPaxHeader = 4096;

Failure corrupt() {
    return SkillPackageError("归档损坏、版本不符或格式不受支持，已停止安装。");
}
Failure unsafe() {
    return SkillPackageError("Skill 包含隐藏文件、链接或不安全的路径。");
}
Failure overLimit() {
    return SkillPackageError("Skill 超过文件数量或大小限制。");
}

bool zeros(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0'; });
}

// The bytes of a header field up to its first zero byte; it must be UTF-8.
std::optional<std::string_view> field(std::string_view header, std::size_t offset, std::size_t length) {
    auto text = header.substr(offset, length);
    text = text.substr(0, text.find('\0'));
    if (!utf8::valid(text)) {
        return std::nullopt;
    }
    return text;
}

// An octal number field, spaces and tabs allowed around it.
std::optional<std::uint64_t> number(std::string_view header, std::size_t offset, std::size_t length) {
    auto text = field(header, offset, length);
    if (!text) {
        return std::nullopt;
    }
    auto digits = *text;
    while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t')) {
        digits.remove_prefix(1);
    }
    while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t')) {
        digits.remove_suffix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : digits) {
        // Twelve octal digits at most fit the field, so the value cannot overflow.
        if (c < '0' || c > '7') {
            return std::nullopt;
        }
        value = value * 8 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

std::uint64_t checksum(std::string_view header) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < block; ++i) {
        sum += (i >= 148 && i < 156) ? 32u : static_cast<unsigned char>(header[i]);
    }
    return sum;
}

// Whether `name` begins with `prefix` ignoring ASCII case. The top folder is the repository's name as GitHub
// spells it, which may differ in case from the name the catalogue gives.
bool beginsIgnoringCase(std::string_view name, std::string_view prefix) {
    return name.size() >= prefix.size() &&
           text::equalsIgnoringAsciiCase(name.substr(0, prefix.size()), prefix);
}

// Whether a name below the top folder names one place only: no empty, "." or ".." component (a folder may
// end in one "/"). A reader that unpacks the archive resolves such components, so "tools-c//skill/x" or
// "tools-c/docs/../skill/x" would land in the Skill folder there while this reader takes it for another.
bool plainPath(std::string_view path, bool folder) {
    if (path.empty()) {
        return true;
    }
    if (folder && path.ends_with('/')) {
        path.remove_suffix(1);
    }
    std::size_t start = 0;
    for (;;) {
        const auto end = path.find('/', start);
        const auto piece = path.substr(start, end - start);
        if (piece.empty() || piece == "." || piece == "..") {
            return false;
        }
        if (end == std::string_view::npos) {
            return true;
        }
        start = end + 1;
    }
}

// Links and folders carry no data. Readers differ on whether the blocks after such a header are its content
// or the next header, so a size would let another reader see files that this one skipped.
bool withoutData(char type, std::string_view content) {
    return type == '0' || type == '\0' || content.empty();
}

class Walk {
public:
    Walk(std::string_view tar, const SkillPackage& package, std::stop_token stop)
        : tar_(tar), package_(package), stop_(std::move(stop)) {
        const auto slash = package.repository.rfind('/');
        rootPrefix_ = package.repository.substr(slash == std::string::npos ? 0 : slash + 1) + "-" +
                      package.commit + "/";
        skillPrefix_ = package.path.empty() ? std::string() : package.path + "/";
    }

    Result<std::map<std::string, std::string>> files() {
        std::size_t offset = 0;
        for (;;) {
            if (tar_.size() - offset < block) {
                return fail(corrupt());
            }
            if (stop_.stop_requested()) {
                return fail(Failure::cancelled());
            }
            const auto header = tar_.substr(offset, block);
            if (zeros(header)) {
                // The end marker is two zero blocks; whatever follows them is padding.
                if (!globalSeen_ || pending_ || tar_.size() - offset < 2 * block ||
                    !zeros(tar_.substr(offset + block, block))) {
                    return fail(corrupt());
                }
                return std::move(files_);
            }

            const auto size = number(header, 124, 12);
            const auto sum = number(header, 148, 8);
            if (!size || *size > maxInflated || !sum || *sum != checksum(header) ||
                *size > tar_.size() - offset - block) {
                return fail(corrupt());
            }
            const auto content = tar_.substr(offset + block, *size);
            const char type = header[156];
            executable_ = number(header, 100, 8).value_or(0) & 0111;
            const auto name = field(header, 0, 100);
            const auto prefix = field(header, 345, 155);
            // Readers that find no ustar magic ignore the prefix field and would see another name.
            if (!name || !prefix ||
                (!prefix->empty() && header.substr(257, 6) != std::string_view("ustar\0", 6))) {
                return fail(corrupt());
            }
            if (auto handled = entry(type, *name, *prefix, content); !handled) {
                return fail(handled.error());
            }
            offset += block + (*size + block - 1) / block * block;
            if (offset > tar_.size()) {
                return fail(corrupt());
            }
        }
    }

    const std::set<std::string>& executables() const { return executables_; }

private:
    Result<void> entry(char type, std::string_view name, std::string_view prefix, std::string_view content) {
        if (!globalSeen_) {
            // The archive proves its commit in its first header, as git archive writes it.
            if (type != 'g' || name != "pax_global_header" ||
                content != "52 comment=" + package_.commit + "\n") {
                return fail(corrupt());
            }
            globalSeen_ = true;
            return {};
        }
        switch (type) {
        case 'x':
            return longPath(content);
        case '\0':
        case '0':
        case '1':
        case '2':
        case '5':
            break;
        default:
            return fail(corrupt());
        }

        std::string full;
        if (pending_) {
            full = std::move(*pending_);
            pending_.reset();
        } else if (!prefix.empty()) {
            full = std::string(prefix) + "/" + std::string(name);
        } else {
            full = name;
        }
        if (!beginsIgnoringCase(full, rootPrefix_)) {
            return fail(corrupt());
        }
        // One top folder, spelled alike in every entry: a tar reader unpacks two spellings as two folders.
        const auto top = std::string_view(full).substr(0, rootPrefix_.size());
        if (!top_) {
            top_ = std::string(top);
        } else if (*top_ != top) {
            return fail(corrupt());
        }
        const std::string_view remainder = std::string_view(full).substr(rootPrefix_.size());
        if (skillPrefix_.empty()
                ? remainder.empty()
                : !(remainder.starts_with(skillPrefix_) && remainder.size() > skillPrefix_.size())) {
            // Skipped, but not shaped so that another reader would unpack files into the Skill folder: no
            // data behind a link or folder, no file named like a folder (readers take it for one), and no
            // link or file where the Skill folder or one of its parents should be. Git never writes any of
            // these.
            if (!plainPath(remainder, type == '5') || !withoutData(type, content) ||
                (type != '5' &&
                 (full.ends_with('/') || skillPrefix_.starts_with(std::string(remainder) + "/")))) {
                return fail(corrupt());
            }
            return {}; // another folder of the repository, or the Skill folder's own entry
        }
        std::string_view relative = remainder.substr(skillPrefix_.size());
        if (type == '5' && relative.ends_with('/')) {
            relative.remove_suffix(1);
        }
        if (!SkillPackage::safe(relative) || !seen_.insert(utf8::lowercased(relative)).second ||
            type == '1' || type == '2') {
            return fail(unsafe());
        }
        if (type == '5') {
            return withoutData(type, content) ? Result<void>() : fail(corrupt());
        }
        if (content.size() > SkillPackage::maxFileSize ||
            total_ + content.size() > SkillPackage::maxTotalSize || files_.size() >= SkillPackage::maxFiles) {
            return fail(overLimit());
        }
        if (SkillPackage::isLfsPointer(content)) {
            return fail(corrupt());
        }
        total_ += content.size();
        files_.emplace(std::string(relative), std::string(content));
        if (executable_)
            executables_.emplace(relative);
        return {};
    }

    // A pax extended header may carry exactly one record, the path of the next entry. A size or linkpath
    // record is refused rather than ignored: a reader that ignores it sees other file boundaries than one
    // that obeys it.
    Result<void> longPath(std::string_view content) {
        if (pending_ || content.size() > maxPaxHeader || !utf8::valid(content)) {
            return fail(corrupt());
        }
        const std::string lead = std::to_string(content.size()) + " path=";
        if (!content.starts_with(lead) || !content.ends_with('\n') ||
            content.find('\n') != content.size() - 1) {
            return fail(corrupt());
        }
        pending_ = std::string(content.substr(lead.size(), content.size() - lead.size() - 1));
        return {};
    }

    std::string_view tar_;
    const SkillPackage& package_;
    std::stop_token stop_;
    std::string rootPrefix_;
    std::string skillPrefix_;
    std::optional<std::string> top_; // the top folder as the first entry spells it
    bool globalSeen_ = false;
    std::optional<std::string> pending_;
    std::set<std::string> seen_;
    std::size_t total_ = 0;
    std::map<std::string, std::string> files_;
    bool executable_ = false; // the current entry's mode has an execute bit
    std::set<std::string> executables_;
};

} // namespace

Result<SkillPackage> SkillPackage::archive(std::string_view data, const std::string& repository,
                                           const std::string& path, const std::string& commit,
                                           const std::string& name, std::stop_token stop) {
    SkillPackage package{name, repository, path, commit, {}};
    auto files = [&]() -> Result<std::map<std::string, std::string>> {
        // The decompressed buffer lives only in this scope: the package keeps copies of the Skill's files.
        auto tar = Inflater::inflate(data, maxInflated, corrupt(),
                                     SkillPackageError("仓库解压后超过 64 MB，已停止安装。"), stop);
        if (!tar) {
            return fail(tar.error());
        }
        Walk walk(tar->bytes(), package, stop);
        auto files = walk.files();
        package.executables = walk.executables();
        return files;
    }();
    if (!files) {
        return fail(files.error());
    }
    package.files = std::move(*files);
    if (auto valid = package.validateFiles(); !valid) {
        return fail(valid.error());
    }
    return package;
}

} // namespace ostrel
