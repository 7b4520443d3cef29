/*
 * Judges a dialog by how many earlier ones still lie within the span.
 */
#include "session/DialogFloodGuard.h"

namespace ostrel {

DialogFloodGuard::Verdict DialogFloodGuard::next(std::chrono::milliseconds now) {
    if (blocked_) {
        return Verdict::dismiss;
    }
    while (!recent_.empty() && now - recent_.front() >= span) {
        recent_.pop_front();
    }
    // After dialogs at 0 s and 4 s, one at 9 s finds two and offers the block; one at 10 s finds
    // the first expired and is merely shown.
    bool flood = recent_.size() + 1 >= offerFrom;
    recent_.push_back(now);
    if (recent_.size() > offerFrom - 1) {
        recent_.pop_front();
    }
    return flood ? Verdict::showWithBlock : Verdict::show;
}

void DialogFloodGuard::newPage() {
    recent_.clear();
    blocked_ = false;
}

} // namespace ostrel
