/*
 * Walks the arguments in order and stops at the first one it cannot accept, quoting it in the
 * message.
 */
#include "app/LaunchArguments.h"

#include "base/Url.h"

namespace ostrel {

std::optional<std::string> LaunchArguments::problem(const std::vector<std::string_view>& arguments) {
    bool options = true;
    for (std::string_view argument : arguments) {
        if (options && argument == "--") {
            // From here on a leading dash marks no option: in `-- -x` the `-x` is checked as an
            // address and refused.
            options = false;
            continue;
        }
        if (options && argument.starts_with("-")) {
            continue;
        }
        const auto url = Url::parse(argument);
        const bool web = url && (url->scheme() == "https" || url->scheme() == "http") && url->host() &&
                         !url->host()->empty();
        if (!web) {
            return "ostrel：无法打开“" + std::string(argument) +
                   "”：请给出以 https:// 开头的完整网址，例如 ostrel "
                   "https://ostrel.example/community/discover";
        }
    }
    return std::nullopt;
}

} // namespace ostrel
