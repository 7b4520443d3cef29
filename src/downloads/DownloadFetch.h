// A download body fetched again with the application's own HTTP client, into a fresh hidden file.
//
// WebKitGTK's network process hands a download's body on in small pieces, a few tens of megabytes a
// second over TLS; libcurl reads the same body many times faster. Once the web engine has received the
// response and the user has chosen where to save it, the same address is asked again, with the cookies
// and the headers the engine would send. Only a response that is plainly the same file (a success status,
// the same media type, the same announced length) is written; anything else is declined before a byte is
// written, so that the engine's own download, still waiting for its destination, can go on instead.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/HttpSession.h"
#include "base/MainThread.h"

namespace ostrel {

class DownloadFetch {
public:
    struct Request {
        std::string url;
        std::vector<std::pair<std::string, std::string>> headers;
        // Created exclusively (never over anything) when the first byte is to be written.
        std::filesystem::path part;
        // What the engine's response announced: the response asked again must match it. An empty media
        // type or no length is not compared.
        std::string mimeType;
        std::optional<std::uint64_t> length;
    };

    enum class Outcome {
        saved,    // the whole body is in `part`
        declined, // nothing was written and `part` was never created: the engine's download may go on
        failed,   // the body broke off after writing had begun; `part` is removed again
        cancelled // stop() came first; `part` is removed
    };

    struct Events {
        // The body has begun to arrive in `part`; from now on the engine's download is not needed.
        std::function<void()> writing;
        // More of the body arrived (at most a few times a second).
        std::function<void()> progress;
        // Exactly once, last.
        std::function<void(Outcome)> ended;
    };

    // Starts at once on a thread of its own; every event is posted to `mainThread`. `session` and
    // `mainThread` are unowned and outlive this object.
    DownloadFetch(const HttpSession& session, MainThread& mainThread, Request request, Events events);
    // Stops the fetch and waits for its thread: `part` is gone unless the fetch was saved.
    ~DownloadFetch();
    DownloadFetch(const DownloadFetch&) = delete;
    DownloadFetch& operator=(const DownloadFetch&) = delete;

    // The media type of a Content-Type value, lower case, without parameters.
    static std::string mediaType(std::string_view contentType);

private:
    // Runs on the fetch's thread; the outcome is posted from there.
    Outcome run();

    const HttpSession& session_; // unowned
    MainThread& mainThread_;     // unowned
    Request request_;
    // Shared with posted work, which must not run once its fetch is gone.
    std::shared_ptr<Events> events_;
    std::stop_source stop_;
    std::jthread thread_;
};

} // namespace ostrel
