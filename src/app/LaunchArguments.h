// The addresses a launch names on the command line ("ostrel https://…"), checked before the application
// starts so that a malformed one ends the launch with a clear message instead of reaching a window.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

struct LaunchArguments {
    // The message for the first argument that is neither an option (it begins with "-") nor a complete
    // http or https address with a host; none when every argument is usable.
    static std::optional<std::string> problem(const std::vector<std::string_view>& arguments);

    static constexpr int usageStatus = 2;
};

} // namespace ostrel
