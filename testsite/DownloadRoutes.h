// The test site's files to save: attachments of any size, a held body, bodies that end wrong, redirects
// to the site and to a foreign host, and a page that links to them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
} // namespace httplib

namespace ostrel::testsite {

// The byte at `offset` of every file the routes serve, so that a saved copy can be checked anywhere.
unsigned char fileByte(std::size_t offset);

// "/community/downloads": the links a page offers.
nlohmann::json downloadPages();

// `foreignOrigin` is the same server under a foreign name; `stopped` says that the site is shutting down,
// which releases held bodies.
void addDownloadRoutes(httplib::Server& server, const std::string& foreignOrigin,
                       std::function<bool()> stopped);

} // namespace ostrel::testsite
