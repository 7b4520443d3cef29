// The short notice a window shows over its page for a few seconds.
#pragma once

#include <optional>
#include <string>

#include "base/Published.h"

namespace ostrel {

struct NoticeState {
    Published<std::optional<std::string>> text;
};

} // namespace ostrel
