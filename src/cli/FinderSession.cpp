/*
 * Ties the model, its run loop and the interruption handler together: the handler is posted to the
 * loop, sets the flag and cancels the model, and the flag ends a wait whose own condition may
 * still be false.
 */
#include "cli/FinderSession.h"

#include <iostream>

#include <unistd.h>

namespace ostrel::cli {

FinderSession::FinderSession()
    : finder_(loop_, SkillFinder::Calls::real()), interruption_(loop_, [this] {
          interrupted_ = true;
          finder_.cancel();
      }) {
    if (isatty(STDERR_FILENO))
        progress_ = finder_.progress().observe([](const std::string& text) {
            if (!text.empty())
                std::cerr << text << "…\n";
        });
}

bool FinderSession::runUntil(const std::function<bool()>& done) {
    loop_.runUntil([&] { return interrupted_ || done(); });
    return !interrupted_;
}

bool FinderSession::runUntilIdle() {
    return runUntil([this] { return finder_.progress()->empty(); });
}

} // namespace ostrel::cli
