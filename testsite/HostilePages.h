// Pages that attack the window: a foreign page framed inside a site page, stalled responses, redirects
// into the file system and a history flood. The foreign page is the same server under another host name.
#pragma once

#include <functional>
#include <string>

namespace httplib {
class SSLServer;
} // namespace httplib

namespace ostrel::testsite {

// `waitForStop` blocks until the site stops; stalled responses wait on it.
void serveHostilePages(httplib::SSLServer& server, const std::string& siteOrigin,
                       const std::string& foreignOrigin, std::function<void()> waitForStop);

} // namespace ostrel::testsite
