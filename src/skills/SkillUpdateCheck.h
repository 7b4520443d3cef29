// The look at the installed Skills when the application starts: first the records are made to agree with
// the folders (an update may have stopped in the middle), then, at most once a day, the catalogue is asked
// which installed Skills have a newer version, for the desktop notice.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "base/Failure.h"
#include "catalog/InstallGuide.h"
#include "skills/InstallLedger.h"
#include "skills/InstallRecord.h"

namespace ostrel {

class SkillUpdateCheck {
public:
    using Clock = std::chrono::system_clock;

    struct Calls {
        // Settles what an interrupted update left behind.
        std::function<void()> reconcile;
        std::function<InstallLedger::Listing()> list;
        // Whether the record's folder is still there.
        std::function<bool(const InstallRecord&)> present;
        std::function<Result<InstallGuide>(const std::string& resourceId, std::stop_token)> guide;

        static Calls real();
    };

    static constexpr auto interval = std::chrono::hours(24);

    // Whether the catalogue may be asked at `now` when it was last asked at `last`. A last time ahead of
    // `now` (the clock was set back) does not hold the check off.
    static bool due(std::optional<Clock::time_point> last, Clock::time_point now);
    // How many installed Skills whose folder is there have a guide that now names another commit, each
    // guide read once; none when guides were to be read and not one answered (offline), so that the
    // next start asks again.
    static std::optional<std::size_t> countOutdated(const Calls& calls, std::stop_token token);
    // "2 个 Skill 有新版本".
    static std::string notice(std::size_t count);
};

} // namespace ostrel
