// The failure of Skill acquisition and installation: one complete Chinese sentence, shown to the user as is.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/Failure.h"

namespace ostrel {

struct SkillPackageError {
    std::string errorDescription;
    std::vector<std::string> paths = {}; // the entries a package rule refused, first found first
    bool skippable = false;              // all of them hidden files the user may choose to leave out

    explicit SkillPackageError(std::string sentence) : errorDescription(std::move(sentence)) {}
    // A package rule's sentence naming the first entry it refused and how many it refused in all:
    // "Skill 包含隐藏文件、链接或不安全的路径：.releaserc.json 等 3 项。"
    SkillPackageError(const std::string& rule, std::vector<std::string> refused, bool hiddenOnly = false)
        : errorDescription(named(rule, refused)), paths(std::move(refused)), skippable(hiddenOnly) {}

    // A Skill error travels as a user message, so `return fail(SkillPackageError("…"));` works everywhere a
    // Result is returned, and a cancellation stays distinct from it.
    operator Failure() const {
        return paths.empty() ? Failure::message(errorDescription)
                             : Failure::about(errorDescription, paths, skippable);
    }

    // The rule's sentence with the first refused entry, shown escaped: a path refused for holding control,
    // format or bidirectional characters must not act on the terminal or reorder the sentence.
    static std::string named(const std::string& rule, const std::vector<std::string>& refused);
};

} // namespace ostrel
