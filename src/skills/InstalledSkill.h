// An installed Skill folder compared with its install record, and removed only when it is exactly what
// was installed. Every look goes through directory descriptors opened without following links, as the
// installer writes, so a link planted anywhere below the skills folder is seen, never followed.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/Failure.h"
#include "skills/InstallRecord.h"

namespace ostrel {

struct InstalledSkill {
    struct Verification {
        enum class State {
            intact,  // every recorded file unchanged, nothing else there
            changed, // anything differs
            gone,    // the folder no longer exists
        };
        State state = State::intact;
        // Paths relative to the Skill folder; a folder found where none was written ends with "/". The
        // Skill folder itself is ".".
        std::vector<std::string> unchanged = {};
        std::vector<std::string> changed = {}; // other content, size or permission bits
        std::vector<std::string> missing = {}; // recorded but not there
        std::vector<std::string> added = {};   // there but not recorded
        std::vector<std::string> unsafe = {};  // links and special files: never looked through
        std::vector<std::string> skipped = {}; // left out at install by the user's choice: not missing

        friend bool operator==(const Verification&, const Verification&) = default;
        bool intact() const { return state == State::intact; }
        // What differs, each list with the word a report shows it under ("已修改", "缺失", "新增",
        // "链接或特殊文件").
        std::vector<std::pair<const char*, const std::vector<std::string>*>> differences() const {
            return {{"已修改", &changed}, {"缺失", &missing}, {"新增", &added}, {"链接或特殊文件", &unsafe}};
        }
        // "intact", "changed", "gone": the key in JSON output.
        static const char* key(State state);
    };

    // A verification together with the content of every recorded file, as it was read and compared.
    struct Reading {
        Verification verification;
        std::map<std::string, std::string> files = {}; // complete only when the verification is intact
    };

    static constexpr const char* unreadable = "无法读取安装目录，请检查访问权限。";
    static constexpr const char* linkedAncestor = "安装目录的上级路径中有符号链接或普通文件，无法核对。";
    static constexpr const char* notRemoved = "目录与安装记录不一致，未删除任何文件。";
    static constexpr const char* interrupted = "删除途中目录又有变化，已停止删除，其余文件保持原样。";

    // Whether anything still stands at the record's folder (looked at without following a link).
    static bool present(const InstallRecord& record);
    // Compares the folder of `record` with it. Fails only when the folder cannot be looked at.
    [[nodiscard]] static Result<Verification> verify(const InstallRecord& record);
    // Verifies and keeps what it read, so that a copy of an intact folder is exactly what was compared.
    [[nodiscard]] static Result<Reading> read(const InstallRecord& record);
    // Verifies, and only when the folder is intact removes exactly the recorded files, the folders that
    // hold them and the Skill folder itself. Otherwise removes nothing and returns the verification.
    [[nodiscard]] static Result<Verification> remove(const InstallRecord& record);
};

} // namespace ostrel
