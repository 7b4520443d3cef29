// The failure of Skill acquisition and installation: one complete Chinese sentence, shown to the user as is.
#pragma once

#include <string>
#include <utility>

#include "base/Failure.h"

namespace ostrel {

struct SkillPackageError {
    std::string errorDescription;

    explicit SkillPackageError(std::string sentence) : errorDescription(std::move(sentence)) {}

    // A Skill error travels as a user message, so `return fail(SkillPackageError("…"));` works everywhere a
    // Result is returned, and a cancellation stays distinct from it.
    operator Failure() const { return Failure::message(errorDescription); }
};

} // namespace ostrel
