// The test site's pages that follow the page contract (docs/page-contract.md): signing in and out and
// switching accounts, messages with an unread count, an editor, a gallery, the AI chat with its draft, the
// operations console, and resource pages that ask the window to find a Skill. Every page includes
// /site.js, which other pages of the site may include too.
#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace httplib {
class Server;
} // namespace httplib

namespace ostrel::testsite {

// What a test may set for the pages that follow.
struct ContractState {
    std::mutex mutex;
    // The chat's state when the address does not say: "loading", "ready" or "generating".
    std::string chatState = "ready";
};

// Registers the routes; call before any broader route that would match the same paths.
void addContractPages(httplib::Server& server, std::shared_ptr<ContractState> state);

} // namespace ostrel::testsite
