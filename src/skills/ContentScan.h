// The user's own look at the exact files a Skill would write: text a reviewer cannot see (tag characters,
// bidirectional controls, zero-width characters inside words, variation-selector runs, terminal controls,
// file names that hide or imitate), text files that are not UTF-8, files that
// can run, and lines too long to read. Advisory only: a finding never refuses a package by itself.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

struct SkillPackage;

struct ContentScan {
    enum class Kind {
        tag,        // Unicode tag characters (U+E0000 to U+E007F), which spell ASCII invisibly
        bidi,       // bidirectional controls U+202A to U+202E, U+2066 to U+2069
        zeroWidth,  // zero-width characters between letters
        encoding,   // a .md, .txt or script file that is not UTF-8
        executable, // a file that will be executable once installed (git mode 100755)
        longLine,   // a line of more than `longestLine` characters in a file people read or a program runs
        script,     // a "#!" first line without the executable bit: a script the user may run by hand
        standard,   // a SKILL.md header field past the bounds of the open Agent Skills format
        selector,   // a run of variation selectors (U+FE00 to U+FE0F, U+E0100 to U+E01EF), which carry bytes
        control,    // a terminal escape sequence or a carriage return that overprints its line
        fileName,   // a file name with an invisible character, or one that reads as an ASCII name it is not
    };
    static constexpr std::size_t kinds = 11;

    struct Finding {
        std::string file; // path inside the Skill folder
        std::size_t line; // 1-based; 0 when the finding is about the file as a whole
        Kind kind;
        std::string detail; // printable ASCII and Chinese only: hidden characters appear escaped

        // "SKILL.md 第 12 行：隐藏字符 …", one line of the full list.
        std::string text() const;
        friend bool operator==(const Finding&, const Finding&) = default;
    };

    // One line per kind found: how many, and where the first one is.
    struct Summary {
        Kind kind;
        std::size_t count;
        std::string file;
        std::size_t line;
        std::string text; // "发现 3 处隐藏字符：SKILL.md 第 12 行"; scripts list every file
    };

    static constexpr std::size_t longestLine = 2000;
    // Findings kept per kind; the counts go on beyond it, so that a hostile file cannot fill the memory.
    static constexpr std::size_t keptPerKind = 500;

    // Findings in the order of the package's paths, then by line; at most `keptPerKind` of each kind.
    std::vector<Finding> findings;
    // Every finding of each kind, kept or not.
    std::array<std::size_t, kinds> counts{};

    // Scans every file of a verified package.
    static ContentScan of(const SkillPackage& package);
    friend bool operator==(const ContentScan&, const ContentScan&) = default;
    // Scans one file; `executable` is the file's executable bit in the repository.
    void add(const std::string& path, std::string_view content, bool executable);

    // Counts and keeps findings made elsewhere (the header's advice), within `keptPerKind`.
    void keep(std::vector<Finding> found);

    bool clean() const { return findings.empty(); }
    std::size_t count(Kind kind) const { return counts[static_cast<std::size_t>(kind)]; }
    // Text that a person reading the file would not see: tag characters, bidirectional controls,
    // zero-width characters inside words, variation-selector runs, terminal controls, hiding file names.
    bool hasHiddenText() const;
    // The findings that were counted but not kept.
    std::size_t omitted() const;
    // One entry per kind found, in the order of `Kind`; empty when the package is clean.
    std::vector<Summary> summary() const;

    // Whether the first bytes say image, PDF or archive: such a file is never read as text.
    static bool looksBinary(std::string_view content);

    // The kind's key in JSON output ("tag", "bidi", "zeroWidth", "encoding", "executable", "longLine",
    // "script", "standard", "selector", "control", "fileName").
    static std::string_view key(Kind kind);
    // The kind's name for people ("隐藏字符", "双向控制字符", …).
    static std::string_view label(Kind kind);
};

} // namespace ostrel
