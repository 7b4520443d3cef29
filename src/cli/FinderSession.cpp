#include "cli/FinderSession.h"

#include <iostream>

#include <unistd.h>

namespace ostrel::cli {

FinderSession::FinderSession() : finder_(loop_, SkillFinder::Calls::real()) {
    if (isatty(STDERR_FILENO))
        progress_ = finder_.progress().observe([](const std::string& text) {
            if (!text.empty())
                std::cerr << text << "…\n";
        });
}

void FinderSession::runUntilIdle() {
    runUntil([this] { return finder_.progress()->empty(); });
}

} // namespace ostrel::cli
