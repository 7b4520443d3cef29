// Where a method found in the skill finder goes: the chat draft of one window's page.
#pragma once

#include <functional>
#include <string>

#include "base/Failure.h"
#include "catalog/Reference.h"

namespace ostrel {

class MethodTarget {
public:
    virtual ~MethodTarget() = default;

    // Called on the model's thread. Starts placing `reference` (with the user's request `goal`, maybe
    // empty) into the draft and calls `done` once, on the model's thread, when the hand-off has started or
    // failed; the insertion itself reports through the window's notices.
    virtual void useReference(const SkillCatalog::Reference& reference, const std::string& goal,
                              std::function<void(Result<void>)> done) = 0;
};

} // namespace ostrel
