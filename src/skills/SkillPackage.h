// A Skill folder read at one pinned commit and verified file by file; it lives in memory until installed.
#pragma once

#include <map>
#include <string>

namespace ostrel {

struct SkillPackage {
    std::string name;       // the catalogue's English name; SKILL.md declares the same
    std::string repository; // "owner/repo"
    std::string path;       // folder inside the repository, no leading or trailing "/"; "" is the root
    std::string commit;     // 40 lowercase hexadecimal digits
    // Path relative to the Skill folder ("/"-separated, case as in the repository) to exact content.
    std::map<std::string, std::string> files;

    friend bool operator==(const SkillPackage&, const SkillPackage&) = default;
};

} // namespace ostrel
