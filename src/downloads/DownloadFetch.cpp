/*
 * Fetches one URL on a thread of its own and writes the body to a new file, created when the first
 * piece arrives. sameFile judges the response head before the body is accepted. Events are posted
 * to the main thread with only a weak pointer to the callbacks, so those still queued do nothing
 * once the object is gone. The outcome is posted after run() returns, when the file is already
 * closed or removed.
 */
#include "downloads/DownloadFetch.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

#include "base/Fd.h"
#include "base/Text.h"

namespace ostrel {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto progressInterval = std::chrono::milliseconds(250);

// Whether the head answers with the file the engine received.
bool sameFile(const HttpResponse& head, const DownloadFetch::Request& request) {
    if (head.status < 200 || head.status > 299) {
        return false;
    }
    if (!request.mimeType.empty() && DownloadFetch::mediaType(head.header("Content-Type").value_or("")) !=
                                         DownloadFetch::mediaType(request.mimeType)) {
        return false;
    }
    // With a length of 500 expected, a head announcing 499 is refused.
    return !request.length || head.announcedLength == request.length;
}

} // namespace

std::string DownloadFetch::mediaType(std::string_view contentType) {
    // "Text/HTML; charset=utf-8" becomes "text/html". Without a semicolon, find returns npos and
    // substr keeps the whole value.
    return text::asciiLowercased(text::trimmed(contentType.substr(0, contentType.find(';'))));
}

DownloadFetch::DownloadFetch(const HttpSession& session, MainThread& mainThread, Request request,
                             Events events)
    : session_(session), mainThread_(mainThread), request_(std::move(request)),
      events_(std::make_shared<Events>(std::move(events))) {
    // Started in the constructor's body, when the members that run() uses are all initialized.
    thread_ = std::jthread([this] {
        Outcome outcome = run();
        mainThread_.post([weak = std::weak_ptr<Events>(events_), outcome] {
            if (auto events = weak.lock(); events && events->ended) {
                events->ended(outcome);
            }
        });
    });
}

DownloadFetch::~DownloadFetch() {
    stop_.request_stop();
    if (thread_.joinable()) {
        // Waits until run() has removed an unfinished file. events_ is released only afterwards,
        // because the thread makes weak pointers from it until it ends.
        thread_.join();
    }
    events_.reset();
}

DownloadFetch::Outcome DownloadFetch::run() {
    Fd file;
    bool created = false;
    bool writeFailed = false;
    auto lastProgress = Clock::now();
    auto post = [this](std::function<void(Events&)> event) {
        mainThread_.post([weak = std::weak_ptr<Events>(events_), event = std::move(event)] {
            if (auto events = weak.lock()) {
                event(*events);
            }
        });
    };
    // Exclusively, and not through a link: whatever already has the hidden name is left alone.
    auto create = [&] {
        file = Fd(::open(request_.part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        created = static_cast<bool>(file);
        if (created) {
            post([](Events& events) {
                if (events.writing) {
                    events.writing();
                }
            });
        }
        return created;
    };

    HttpRequest request;
    request.url = request_.url;
    request.headers = request_.headers;
    request.wantsBody = [this](const HttpResponse& head) { return sameFile(head, request_); };
    request.onBody = [&](std::string_view piece) {
        // Pieces can still arrive after the stop request below; they are dropped.
        if (writeFailed) {
            return;
        }
        if ((!created && !create()) || !writeAll(file.get(), piece)) {
            writeFailed = true;
            stop_.request_stop();
            return;
        }
        if (auto now = Clock::now(); now - lastProgress >= progressInterval) {
            lastProgress = now;
            post([](Events& events) {
                if (events.progress) {
                    events.progress();
                }
            });
        }
    };

    auto response = session_.fetch(request, stop_.get_token());
    auto discard = [&](Outcome outcome) {
        // If the exclusive open failed, the name may belong to someone else's file, which must not
        // be unlinked.
        if (created) {
            file.reset();
            ::unlink(request_.part.c_str());
        }
        return outcome;
    };
    // Tested before the response: a failed write stops the fetch itself, so a full disk would
    // otherwise be reported as cancelled.
    if (writeFailed) {
        return discard(Outcome::failed);
    }
    if (!response) {
        if (response.error().isCancelled()) {
            return discard(Outcome::cancelled);
        }
        return discard(created ? Outcome::failed : Outcome::declined);
    }
    if (response->bodyState != HttpResponse::Body::complete) {
        return discard(created ? Outcome::failed : Outcome::declined);
    }
    // An empty body still makes its (empty) file.
    if ((!created && !create()) || !file.close()) {
        // A failed close counts as a failed write, since some file systems report write errors
        // only then.
        return discard(Outcome::failed);
    }
    return Outcome::saved;
}

} // namespace ostrel
