#include "DownloadRoutes.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>

namespace ostrel::testsite {
namespace {

constexpr std::size_t chunk = 256 * 1024;
// The pattern repeats with a prime period, so that a shifted or repeated block shows in a comparison.
constexpr std::size_t period = 65521;

unsigned char patternByte(std::size_t offset) {
    return static_cast<unsigned char>((offset * 31 + offset / 251) & 0xff);
}

// One chunk of the pattern starting at any phase, so that bodies are written without computing them.
const std::vector<char>& pattern() {
    static const std::vector<char> bytes = [] {
        std::vector<char> made(chunk + period);
        for (std::size_t i = 0; i < made.size(); ++i) {
            made[i] = static_cast<char>(patternByte(i % period));
        }
        return made;
    }();
    return bytes;
}

std::size_t sizeParameter(const httplib::Request& request, std::size_t fallback) {
    return request.has_param("bytes") ? std::stoull(request.get_param_value("bytes")) : fallback;
}

// Writes bytes [offset, end) of the file pattern.
bool writeBytes(httplib::DataSink& sink, std::size_t offset, std::size_t end) {
    const auto& bytes = pattern();
    while (offset < end) {
        std::size_t size = std::min(chunk, end - offset);
        if (!sink.write(bytes.data() + offset % period, size)) {
            return false;
        }
        offset += size;
    }
    return true;
}

void attachment(httplib::Response& response, const std::string& name) {
    response.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
}

} // namespace

unsigned char fileByte(std::size_t offset) {
    return patternByte(offset % period);
}

nlohmann::json downloadPages() {
    return {{"/community/downloads",
             {{"title", "下载"},
              {"body", "<h1>下载</h1>"
                       "<p><a id=\"file\" href=\"/downloads/file?bytes=300000\">附件</a>"
                       "<a id=\"link\" href=\"/downloads/plain.txt\" download=\"说明.txt\">下载说明</a>"
                       "<a id=\"link-foreign\" href=\"/downloads/redirect?to=foreign\" download>外部下载</a>"
                       "<a id=\"attachment-foreign\" href=\"/downloads/redirect?to=foreign\">外部附件</a>"
                       "<a id=\"attachment-site\" href=\"/downloads/redirect?to=site\">转到附件</a></p>"}}}};
}

void addDownloadRoutes(httplib::Server& server, const std::string& foreignOrigin,
                       std::function<bool()> stopped) {
    // An attachment of `bytes` bytes (default 1000) with the suggested name `name`.
    server.Get("/downloads/file", [](const httplib::Request& request, httplib::Response& response) {
        std::size_t size = sizeParameter(request, 1000);
        attachment(response, request.has_param("name") ? request.get_param_value("name") : "data.bin");
        response.set_content_provider(size, "application/octet-stream",
                                      [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                          return writeBytes(sink, offset, offset + length);
                                      });
    });
    server.Get("/downloads/plain.txt", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("下载说明\n", "text/plain; charset=utf-8");
    });
    // Where a redirect to the foreign host leads; its log entry shows whether the hop was followed.
    server.Get("/downloads/foreign-file", [](const httplib::Request&, httplib::Response& response) {
        attachment(response, "foreign.bin");
        response.set_content("外部文件\n", "application/octet-stream");
    });
    server.Get(
        "/downloads/redirect", [foreignOrigin](const httplib::Request& request, httplib::Response& response) {
            response.status = 302;
            response.set_header("Location", request.get_param_value("to") == "foreign"
                                                ? foreignOrigin + "/downloads/foreign-file"
                                                : std::string("/downloads/file?bytes=2000&name=site.bin"));
        });
    // Announces `bytes` bytes, sends the first quarter and holds the rest until the client goes away
    // or the site stops.
    server.Get("/downloads/held", [stopped](const httplib::Request& request, httplib::Response& response) {
        std::size_t size = sizeParameter(request, 4 * chunk);
        attachment(response, "held.bin");
        response.set_content_provider(
            size, "application/octet-stream",
            [size, stopped](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset == 0) {
                    return writeBytes(sink, 0, size / 4);
                }
                while (sink.is_writable() && !stopped()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                return false;
            });
    });
    // Sends a chunk without announcing a length, then closes the connection before the last chunk.
    server.Get("/downloads/chunked-cut", [](const httplib::Request&, httplib::Response& response) {
        attachment(response, "chunked.bin");
        response.set_chunked_content_provider("application/octet-stream",
                                              [](std::size_t offset, httplib::DataSink& sink) {
                                                  return offset == 0 && writeBytes(sink, 0, chunk) && false;
                                              });
    });
    // A member's file: the pattern for a request that carries the page's "member=1" cookie, other bytes
    // of the same length and type for one that does not.
    server.Get("/downloads/member-file", [](const httplib::Request& request, httplib::Response& response) {
        const bool member = request.get_header_value("Cookie").find("member=1") != std::string::npos;
        attachment(response, "member.bin");
        if (member) {
            response.set_content_provider(
                chunk, "application/octet-stream",
                [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    return writeBytes(sink, offset, offset + length);
                });
        } else {
            response.set_content(std::string(chunk, 'x'), "application/octet-stream");
        }
    });
    // A link that works once: the first request for a `token` gets the attachment, every later one 404.
    auto used = std::make_shared<std::pair<std::mutex, std::set<std::string>>>();
    server.Get("/downloads/once", [used](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(used->first);
        if (!used->second.insert(request.get_param_value("token")).second) {
            response.status = 404;
            return;
        }
        attachment(response, "once.bin");
        response.set_content_provider(chunk, "application/octet-stream",
                                      [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                          return writeBytes(sink, offset, offset + length);
                                      });
    });
    // Announces more than it sends, then closes the connection.
    server.Get("/downloads/short", [](const httplib::Request&, httplib::Response& response) {
        attachment(response, "short.bin");
        response.set_content_provider(2 * chunk, "application/octet-stream",
                                      [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          return offset == 0 && writeBytes(sink, 0, chunk) && false;
                                      });
    });
}

} // namespace ostrel::testsite
