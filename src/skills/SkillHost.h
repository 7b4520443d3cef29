// The local AI tools a Skill can be installed for, and the skills folder each of them reads.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "base/Failure.h"

namespace ostrel {

struct SkillHost {
    const char* id;     // the value kept in the skill finder's `host`
    const char* label;  // shown in the host picker
    const char* folder; // the recommended skills folder, relative to the home folder

    // Every host in picker order; the first is the default.
    static std::span<const SkillHost> all();
    // The host of `id`; an unknown id counts as "generic".
    static const SkillHost& of(const std::string& id);
    // The id that `of(id)` stands for: `id` itself when known, else "generic".
    static std::string canonical(const std::string& id);
    static std::string recommended(const std::string& id) { return of(id).folder; }

    // The home folder as every desktop program takes it: $HOME when it is an absolute path (a person who
    // sets it means it, and the folders we show must be the ones their tools read), else the user
    // database's entry; none when neither is usable.
    static std::optional<std::filesystem::path> homeFolder();

    // Where the folder chooser starts for `host`: home + `folder`, except for "generic" or when the
    // home folder is unknown.
    static std::optional<std::filesystem::path> startFolder(const std::string& host,
                                                            const std::optional<std::filesystem::path>& home);

    // The install folder for a folder picked in the chooser. A user who picks the parent of the host's
    // skills folder (~/.claude for .claude/skills) means the skills folder inside it, which may not
    // exist yet.
    static std::filesystem::path targetFolder(const std::filesystem::path& picked, const std::string& host);

    // Refuses a folder that the host does not read Skills from: its last component must be "skills", and
    // for a host other than "generic" it must end with "/" + `folder`.
    [[nodiscard]] static Result<void> checkFolder(const std::filesystem::path& folder,
                                                  const std::string& host);
};

} // namespace ostrel
