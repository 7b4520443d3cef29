// A package rule's refusal names the entries it refused after the rule's own sentence ("…路径：.env 等 3
// 项。"). Tests that are about which rule refuses compare the rule alone.
#pragma once

#include <string>

#include "base/Failure.h"

namespace ostrel::test {

inline Failure ruleOf(const Failure& failure) {
    if (!failure.isMessage() || failure.paths().empty())
        return failure;
    const std::string& text = failure.description();
    const auto colon = text.find("：");
    return colon == std::string::npos ? failure : Failure::message(text.substr(0, colon) + "。");
}

} // namespace ostrel::test
