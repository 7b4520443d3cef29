// What a window shows of its page: address, history, loading, readiness, failure and the unread badge.
#pragma once

#include <optional>
#include <string>

#include "base/Published.h"
#include "base/Url.h"

namespace ostrel {

struct PageState {
    Published<std::optional<Url>> url;
    Published<bool> back;
    Published<bool> forward;
    Published<bool> loading;
    Published<double> progress;
    // The first page has finished loading; the connecting cover stays until then.
    Published<bool> ready;
    // The one sentence the failure cover shows.
    Published<std::optional<std::string>> failure;
    Published<std::string> unread;
};

} // namespace ostrel
