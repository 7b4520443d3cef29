// What the application remembers of one finished install: where the Skill went, from which source and
// commit, and the exact size and hashes of every file it wrote, so that the folder can later be checked
// and removed only when it is still exactly what was written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Failure.h"

namespace ostrel {

struct InstallGuide;
struct SkillPackage;

struct InstallRecord {
    struct File {
        std::string path; // relative to `folder`, "/"-separated
        std::uint64_t size = 0;
        std::string blob;   // git blob id
        std::string sha256; // lowercase hexadecimal
        // Permission bits as written: 0700 for a file the repository marks executable, else 0600 (also what
        // a record without the key means, since every file was written 0600 before).
        unsigned mode = 0600;
        friend bool operator==(const File&, const File&) = default;
    };

    std::string resourceId = {};
    std::string versionId = {};
    std::string displayName = {};
    std::string name = {}; // the Skill's English name, the installed folder's name
    std::string repository = {};
    std::string commit = {};
    std::string path = {};             // the Skill's folder inside the repository
    std::string host = {};             // the host id the Skill was installed for
    std::filesystem::path folder = {}; // the absolute installed folder
    std::string installedAt = {};      // UTC with milliseconds, "2026-12-21T14:05:09.250Z"
    std::vector<File> files = {};      // sorted by path
    // Hidden files of the Skill that the user chose to leave out: deliberately absent, never missing.
    std::vector<std::string> skipped = {};

    friend bool operator==(const InstallRecord&, const InstallRecord&) = default;

    // The record of `package` just installed as `folder` from the catalogue's `guide`.
    static InstallRecord of(const SkillPackage& package, const InstallGuide& guide, const std::string& host,
                            const std::filesystem::path& folder);

    // One JSON object (the file format of the ledger).
    std::string encoded() const;
    // Refuses anything but a complete record: every key of the right type, safe relative file paths, an
    // absolute folder named after the Skill without "." or ".." components, hashes of the right form.
    [[nodiscard]] static Result<InstallRecord> decode(std::string_view json);

    // The first ten characters of the commit, as the detail pane shows it.
    std::string shortCommit() const { return commit.substr(0, 10); }
    // "已安装到 ~/.agents/skills/pdf-tools（提交 0123456789）", with the home folder shortened to "~".
    std::string installedText(const std::optional<std::filesystem::path>& home) const;

    static std::string sha256(std::string_view content);
    // The current time in the form of `installedAt`.
    static std::string now();
};

} // namespace ostrel
