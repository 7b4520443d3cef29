// An HTTPS server on 127.0.0.1 with an ephemeral port, run inside the test process. Tests give it routes
// (exact paths) and read back what it received; the helpers below build the usual misbehaviours: held
// answers, stalled bodies, wrong lengths, redirects and bare statuses.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "support/TestCertificate.h"

namespace ostrel::test {

class TestServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    // One request as it arrived, before any handler ran.
    struct Seen {
        std::string method;
        std::string path;   // decoded path, without the query
        std::string target; // the request target as sent, query included
        httplib::Headers headers;
        int remotePort = 0; // tells connections apart: reused ones keep their port
    };

    explicit TestServer(const TestCertificate& certificate = TestCertificate::shared());
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int port() const { return port_; }
    std::string host() const;                         // "127.0.0.1:<port>"
    std::string origin() const;                       // "https://127.0.0.1:<port>"
    std::string url(const std::string& target) const; // origin() + target

    // Answers GET requests for exactly `path` (query ignored); a later route for the same path replaces
    // it. Unrouted paths answer 404 with an empty body. Handlers run on the server's threads.
    void route(const std::string& path, Handler handler);
    // Answers every GET path that begins with `prefix` and has no exact route; the longest prefix wins.
    void routePrefix(const std::string& prefix, Handler handler);
    // Forgets every route and every request seen.
    void reset();

    std::vector<Seen> requests() const;
    size_t requestCount(const std::string& path) const;
    // Waits until `count` requests for `path` have arrived, or `timeout` passed; true when they did.
    bool waitForRequests(const std::string& path, size_t count, std::chrono::milliseconds timeout) const;

    // For handlers: sleeps for `duration`, returning false at once when the server stops.
    bool hold(std::chrono::milliseconds duration) const;

    // Handler builders.
    static Handler reply(int status, std::string body, std::string contentType = "application/json");
    static Handler redirect(int status, std::string location);
    // Runs `then` after holding the request for `duration`.
    Handler delayed(std::chrono::milliseconds duration, Handler then) const;
    // Announces `announcedLength` and sends `body`, shorter or longer than announced; a shorter one is
    // followed by closing the connection.
    static Handler announcing(std::uint64_t announcedLength, std::string body);
    // Sends `prefix` of a body announced as `announcedLength` bytes, then sends nothing more until the
    // server stops.
    Handler stalled(std::string prefix, std::uint64_t announcedLength) const;
    // Sends `body` chunked (no length announced), in pieces of `piece` bytes.
    static Handler chunked(std::string body, size_t piece = 4096);

    // The underlying server, for anything the helpers above do not cover.
    httplib::SSLServer& raw() { return *server_; }

private:
    void dispatch(const httplib::Request& request, httplib::Response& response);

    std::unique_ptr<httplib::SSLServer> server_;
    int port_ = 0;
    std::thread listener_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::map<std::string, Handler> routes_;
    std::map<std::string, Handler> prefixRoutes_;
    std::vector<Seen> seen_;
};

} // namespace ostrel::test
