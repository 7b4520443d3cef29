/*
 * Picks the address to retry from the events of a load, so that a page whose process ends
 * repeatedly is given up.
 */
#include "session/LoadTracker.h"

#include <string>

#include "site/Destination.h"

namespace ostrel {

void LoadTracker::shown(const std::optional<Url>& current, bool failureShown) {
    if (current && site_.owns(*current) && !failureShown) {
        retry_ = current;
    }
}

void LoadTracker::finished(const std::optional<Url>& current) {
    finished_ = true;
    if (current && site_.owns(*current)) {
        // The mark survives when the same page finishes again, so a second end on it counts as a
        // repeat.
        if (current != ended_) {
            ended_.reset();
        }
        loaded_ = current;
    }
}

void LoadTracker::failed(const std::optional<Url>& failing) {
    if (failing && site_.owns(*failing)) {
        retry_ = failing;
    }
}

void LoadTracker::terminated() {
    const auto ended = retry_;
    // Page A loaded and ended once: the retry stays A. Ended again, with A still the last page
    // loaded: the discover page.
    if (ended && (!finished_ || ended == ended_)) {
        if (loaded_ && loaded_ != ended) {
            retry_ = loaded_;
        } else {
            retry_ = site_.url(std::string(Destination::discover.path));
        }
    }
    ended_ = ended;
}

} // namespace ostrel
