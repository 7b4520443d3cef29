// The process-wide notification "VemoDesktopSignedOut": a page reported that the signed-in account
// changed. Its object is the reporting session; every session resets when it is posted.
#pragma once

#include <memory>
#include <string_view>

#include "base/Observers.h"

namespace ostrel {

class Workspace;

inline constexpr std::string_view desktopSignedOut = "VemoDesktopSignedOut";

// Observers run synchronously, so every session has reset before the reporting one reads on.
using SignedOutCenter = Observers<const Workspace*>;

} // namespace ostrel
