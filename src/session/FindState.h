// The find bar's state: whether it is open, the text searched for and whether that text has no match.
#pragma once

#include <string>

#include "base/Published.h"

namespace ostrel {

struct FindState {
    Published<bool> active;
    Published<std::string> text;
    Published<bool> noMatch;
};

} // namespace ostrel
