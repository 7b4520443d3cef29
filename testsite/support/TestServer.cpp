/*
 * Runs an httplib TLS server on its own thread and answers GET requests from two route tables that
 * tests may change while it runs. A request is first recorded in the pre-routing hook, then
 * dispatch picks a handler, exact path before prefix, and runs it on a pool thread. One mutex
 * guards the tables, the record and the stop flag; one condition variable wakes both tests waiting
 * for requests and handlers holding an answer.
 */
#include "support/TestServer.h"

#include <algorithm>
#include <stdexcept>

namespace ostrel::test {

TestServer::TestServer(const TestCertificate& certificate)
    : server_(std::make_unique<httplib::SSLServer>(certificate.certificate(), certificate.key())) {
    if (!server_->is_valid()) {
        throw std::runtime_error("test server: TLS setup failed");
    }
    // Held and stalled answers occupy a thread each; leave room for many at once.
    server_->new_task_queue = [] { return new httplib::ThreadPool(32); };
    server_->set_keep_alive_max_count(100);
    // Headers and body go out in separate writes; without this the second waits for a delayed ACK.
    server_->set_tcp_nodelay(true);
    // Recording here, ahead of routing, means a request counts even if its answer is a 404 or is
    // still being held. Unhandled lets normal routing go on.
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        {
            std::lock_guard lock(mutex_);
            seen_.push_back(
                Seen{request.method, request.path, request.target, request.headers, request.remote_port});
        }
        changed_.notify_all();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // A single catch-all route leaves the choice to dispatch, so httplib's own route list stays
    // fixed while the tables change.
    server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        dispatch(request, response);
    });
    // Binding on this thread makes port_ known before the listener starts.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("test server: cannot bind 127.0.0.1");
    }
    listener_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() is ignored by a server that has not begun listening, so wait for it to begin.
    while (!server_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The flag must be set and announced before the join: the listener finishes only after its pool
// threads do, and a handler still inside hold would keep them busy for its full duration.
TestServer::~TestServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    server_->stop();
    listener_.join();
}

std::string TestServer::host() const {
    return "127.0.0.1:" + std::to_string(port_);
}
std::string TestServer::origin() const {
    return "https://" + host();
}
std::string TestServer::url(const std::string& target) const {
    return origin() + target;
}

void TestServer::route(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(handler);
}

void TestServer::routePrefix(const std::string& prefix, Handler handler) {
    std::lock_guard lock(mutex_);
    prefixRoutes_[prefix] = std::move(handler);
}

// A handler already running is unaffected, since dispatch gave it its own copy.
void TestServer::reset() {
    std::lock_guard lock(mutex_);
    routes_.clear();
    prefixRoutes_.clear();
    seen_.clear();
}

std::vector<TestServer::Seen> TestServer::requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

size_t TestServer::requestCount(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(std::ranges::count(seen_, path, &Seen::path));
}

// Counts requests since construction or the last reset, so earlier arrivals satisfy the wait at
// once.
bool TestServer::waitForRequests(const std::string& path, size_t count,
                                 std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
        return static_cast<size_t>(std::ranges::count(seen_, path, &Seen::path)) >= count;
    });
}

bool TestServer::hold(std::chrono::milliseconds duration) const {
    std::unique_lock lock(mutex_);
    // New requests also signal changed_, but the predicate sends the wait back to sleep. It yields
    // true only on stopping, hence the negation.
    return !changed_.wait_for(lock, duration, [this] { return stopping_; });
}

void TestServer::dispatch(const httplib::Request& request, httplib::Response& response) {
    // Copied under the lock and called outside it; a handler that held the mutex while waiting or
    // changing routes would block the server.
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        if (auto it = routes_.find(request.path); it != routes_.end()) {
            handler = it->second;
        } else {
            size_t longest = 0;
            for (const auto& [prefix, candidate] : prefixRoutes_) {
                // For "/raw/a/b" with prefixes "/raw/" and "/raw/a/", longest goes from 0 to 5 to
                // 7 and the second handler stays. The >= lets an empty prefix match too.
                if (request.path.starts_with(prefix) && prefix.size() >= longest) {
                    longest = prefix.size();
                    handler = candidate;
                }
            }
        }
    }
    if (!handler) {
        response.status = 404;
        return;
    }
    handler(request, response);
}

TestServer::Handler TestServer::reply(int status, std::string body, std::string contentType) {
    return [status, body = std::move(body),
            contentType = std::move(contentType)](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        response.set_content(body, contentType);
    };
}

TestServer::Handler TestServer::redirect(int status, std::string location) {
    return [status, location = std::move(location)](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        response.set_header("Location", location);
    };
}

TestServer::Handler TestServer::delayed(std::chrono::milliseconds duration, Handler then) const {
    // The handler keeps `this`, so it must not outlive the server. A stop during the hold gives
    // 503 and skips `then`.
    return [this, duration, then = std::move(then)](const httplib::Request& request,
                                                    httplib::Response& response) {
        if (!hold(duration)) {
            response.status = 503;
            return;
        }
        then(request, response);
    };
}

TestServer::Handler TestServer::announcing(std::uint64_t announcedLength, std::string body) {
    return [announcedLength, body = std::move(body)](const httplib::Request&, httplib::Response& response) {
        response.status = 200;
        // The provider runs after this handler has returned, so it owns a copy of the body. With
        // 10 bytes announced and 4 in the body, the first call writes 4 and the second, at offset
        // 4, returns false. A longer body goes out whole in the first call.
        response.set_content_provider(static_cast<size_t>(announcedLength), "application/octet-stream",
                                      [body](size_t offset, size_t, httplib::DataSink& sink) {
                                          if (offset == 0 && !body.empty()) {
                                              return sink.write(body.data(), body.size());
                                          }
                                          // Ending short of the announced length closes the connection.
                                          return false;
                                      });
    };
}

TestServer::Handler TestServer::stalled(std::string prefix, std::uint64_t announcedLength) const {
    return [this, prefix = std::move(prefix), announcedLength](const httplib::Request&,
                                                               httplib::Response& response) {
        response.status = 200;
        // The stall needs a prefix shorter than the announced length; otherwise the body counts as
        // complete and no second call comes.
        response.set_content_provider(static_cast<size_t>(announcedLength), "application/octet-stream",
                                      [this, prefix](size_t offset, size_t, httplib::DataSink& sink) {
                                          if (offset == 0 && !prefix.empty()) {
                                              return sink.write(prefix.data(), prefix.size());
                                          }
                                          // Returns on stop or after ten minutes; either way the
                                          // false below ends the answer short.
                                          hold(std::chrono::minutes(10));
                                          return false;
                                      });
    };
}

TestServer::Handler TestServer::chunked(std::string body, size_t piece) {
    return [body = std::move(body), piece](const httplib::Request&, httplib::Response& response) {
        response.status = 200;
        // The offset counts body bytes already sent: 10000 bytes in pieces of 4096 go out as 4096,
        // 4096 and 1808, and the call at offset 10000 ends the stream. `piece` must be above zero
        // for the offset to advance.
        response.set_chunked_content_provider("application/octet-stream",
                                              [body, piece](size_t offset, httplib::DataSink& sink) {
                                                  if (offset >= body.size()) {
                                                      sink.done();
                                                      return true;
                                                  }
                                                  size_t n = std::min(piece, body.size() - offset);
                                                  return sink.write(body.data() + offset, n);
                                              });
    };
}

} // namespace ostrel::test
