/*
 * Drives `HttpSession` against real local servers and checks both what it returns and what the
 * servers saw. Most tests set a route on the fixture's server, fetch it with the fixture's session
 * and inspect the result; tests of trust and time limits build sessions with options of their own.
 * An HTTP status of any kind is a response, while refused addresses, broken transfers, timeouts
 * and cancellation are failures with a code. The server's request log proves what was not sent.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include <curl/curl.h>
#include <openssl/pem.h>

#include "base/HttpSession.h"
#include "base/TrustStore.h"
#include "support/TestServer.h"

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using test::TestCertificate;
using test::TestServer;

// Names the certificate as an extra one to trust. The default is the shared test certificate,
// which a `TestServer` made without arguments presents.
HttpSession::Options trusting(const TestCertificate& certificate = TestCertificate::shared()) {
    HttpSession::Options options;
    options.trustedCertificates = certificate.pemPath().string();
    return options;
}

HttpRequest get(const std::string& url) {
    HttpRequest request;
    request.url = url;
    return request;
}

class HttpSessionTest : public ::testing::Test {
protected:
    // Declared before the session so that it is destroyed after it, and the session's open
    // connections close while the server still exists.
    TestServer server;
    HttpSession session{trusting()};

    // A default stop token can never be stopped, so these fetches end only by finishing or
    // failing.
    Result<HttpResponse> fetch(const HttpRequest& request) { return session.fetch(request, {}); }
};

TEST_F(HttpSessionTest, ReturnsTheHeadAndBodyAsTheyArrived) {
    server.route("/api/item", [](const httplib::Request&, httplib::Response& response) {
        response.status = 200;
        response.set_header("X-Thing", "one");
        response.set_content("{\"data\":1}", "application/json");
    });
    // The encoded blank must reach the server as %20, neither decoded nor encoded a second time.
    HttpRequest request = get(server.url("/api/item?q=a%20b"));
    request.headers = {{"User-Agent", "VemoOstrel-Mac"}};
    auto response = fetch(request);
    ASSERT_TRUE(response) << response.error().description();
    EXPECT_EQ(response->url, server.url("/api/item?q=a%20b"));
    EXPECT_EQ(response->status, 200);
    // Header names are looked up without regard to case: the server sent "X-Thing".
    EXPECT_EQ(response->header("x-thing"), "one");
    EXPECT_EQ(response->header("content-type"), "application/json");
    // The JSON text is 10 bytes long, and the announced length is kept separately from the body
    // received.
    EXPECT_EQ(response->announcedLength, 10u);
    EXPECT_EQ(response->bodyState, HttpResponse::Body::complete);
    EXPECT_EQ(response->body, "{\"data\":1}");

    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/api/item?q=a%20b");
    const auto& headers = seen[0].headers;
    EXPECT_EQ(headers.find("User-Agent")->second, "VemoOstrel-Mac");
    // Headers the caller did not set must not be added on its behalf. Without Accept-Encoding the
    // server is not invited to compress, which would make the body differ from the bytes expected
    // here.
    for (const char* absent : {"Cookie", "Authorization", "Accept-Encoding", "Proxy-Authorization"}) {
        EXPECT_EQ(headers.count(absent), 0u) << absent;
    }
}

TEST_F(HttpSessionTest, ShowsARedirectInsteadOfFollowingIt) {
    server.route("/moved", TestServer::redirect(301, server.url("/target")));
    // The target answers properly, so a redirect followed by mistake would show up as a 200 and in
    // the request count below.
    server.route("/target", TestServer::reply(200, "followed"));
    for (int status : {301, 302, 303, 307, 308}) {
        server.route("/moved", TestServer::redirect(status, server.url("/target")));
        auto response = fetch(get(server.url("/moved")));
        ASSERT_TRUE(response) << response.error().description();
        EXPECT_EQ(response->status, status);
        EXPECT_EQ(response->url, server.url("/moved"));
        EXPECT_EQ(response->header("Location"), server.url("/target"));
    }
    EXPECT_EQ(server.requestCount("/target"), 0u);
}

// A 404 or 503 is still a successful exchange, so callers must look at the status and not merely
// at whether a result is there. The 204 is served without a body, as HTTP requires.
TEST_F(HttpSessionTest, GivesEveryStatusAsAResponse) {
    for (int status : {204, 404, 410, 429, 500, 503}) {
        server.route("/status", TestServer::reply(status, status == 204 ? "" : "body"));
        auto response = fetch(get(server.url("/status")));
        ASSERT_TRUE(response) << status << ": " << response.error().description();
        EXPECT_EQ(response->status, status);
    }
}

// A body announced as too long is refused from its head, with nothing kept. One of unknown length
// is read until it passes the limit, and the first 1000 bytes are kept. Exactly 1000 bytes are
// complete either way.
TEST_F(HttpSessionTest, KeepsTheTwoSizeLimitsApart) {
    const std::string exact(1000, 'x');
    const std::string longer(1001, 'y');
    struct Case {
        const char* name;
        TestServer::Handler handler;
        HttpResponse::Body state;
        // Without a value for chunked replies, which carry no length in their head.
        std::optional<std::uint64_t> announced;
        size_t kept;
    };
    // In the last case 1001 bytes are sent under an announced length of 900: reading stops at 900,
    // and the body counts as complete.
    const Case cases[] = {
        {"exactly the limit, announced", TestServer::reply(200, exact), HttpResponse::Body::complete, 1000,
         1000},
        {"exactly the limit, chunked", TestServer::chunked(exact, 7), HttpResponse::Body::complete, {}, 1000},
        {"one byte more, announced", TestServer::reply(200, longer), HttpResponse::Body::announcedOverLimit,
         1001, 0},
        {"one byte more, chunked", TestServer::chunked(longer, 7), HttpResponse::Body::overLimit, {}, 1000},
        {"much more, chunked",
         TestServer::chunked(std::string(300000, 'z')),
         HttpResponse::Body::overLimit,
         {},
         1000},
        {"announced as less than sent", TestServer::announcing(900, longer), HttpResponse::Body::complete,
         900, 900},
    };
    for (const auto& c : cases) {
        server.route("/file", c.handler);
        HttpRequest request = get(server.url("/file"));
        // Set for each request, so the one session serves all the cases.
        request.limit = 1000;
        auto response = fetch(request);
        ASSERT_TRUE(response) << c.name << ": " << response.error().description();
        EXPECT_EQ(response->bodyState, c.state) << c.name;
        EXPECT_EQ(response->announcedLength, c.announced) << c.name;
        EXPECT_EQ(response->body.size(), c.kept) << c.name;
        EXPECT_EQ(response->status, 200) << c.name;
    }
}

TEST_F(HttpSessionTest, LeavesTheBodyUnreadWhenTheHeadIsDeclined) {
    server.route("/gone", TestServer::reply(404, std::string(100000, 'n')));
    HttpRequest request = get(server.url("/gone"));
    int asked = 0;
    // Called once, when the head is known and before the body is read. Returning false skips the
    // body but still gives a response with its status, so a declined 404 is not a failure.
    request.wantsBody = [&](const HttpResponse& head) {
        ++asked;
        EXPECT_EQ(head.status, 404);
        EXPECT_EQ(head.announcedLength, 100000u);
        return head.status == 200;
    };
    auto response = fetch(request);
    ASSERT_TRUE(response) << response.error().description();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(response->status, 404);
    EXPECT_EQ(response->bodyState, HttpResponse::Body::skipped);
    EXPECT_TRUE(response->body.empty());
}

TEST_F(HttpSessionTest, FailsABodyCutShortOfItsLength) {
    // Ten bytes arrive where 100 were announced. The result is a transport failure rather than a
    // short body that a caller might take for the whole.
    server.route("/short", TestServer::announcing(100, "only ten b"));
    auto response = fetch(get(server.url("/short")));
    ASSERT_FALSE(response);
    EXPECT_TRUE(response.error().isTransport());
    EXPECT_EQ(response.error().code(), CURLE_PARTIAL_FILE) << response.error().description();
}

TEST_F(HttpSessionTest, RefusesUrlsItMustNotSend) {
    // `httpsOnly` is the request's own setting and `code` the curl error expected.
    struct Case {
        std::string url;
        bool httpsOnly;
        int code;
    };
    // FTP and file addresses are refused even when `httpsOnly` is off. A user name and password in
    // the address make it malformed, as does a missing scheme or host.
    const Case cases[] = {
        {"http://" + server.host() + "/plain", true, CURLE_UNSUPPORTED_PROTOCOL},
        {"ftp://" + server.host() + "/file", false, CURLE_UNSUPPORTED_PROTOCOL},
        {"file:///etc/passwd", false, CURLE_UNSUPPORTED_PROTOCOL},
        {"https://user:secret@" + server.host() + "/private", true, CURLE_URL_MALFORMAT},
        {"/relative/path", true, CURLE_URL_MALFORMAT},
        {"not a url", true, CURLE_URL_MALFORMAT},
    };
    for (const auto& c : cases) {
        HttpRequest request = get(c.url);
        request.httpsOnly = c.httpsOnly;
        auto response = fetch(request);
        ASSERT_FALSE(response) << c.url;
        EXPECT_TRUE(response.error().isTransport()) << c.url;
        EXPECT_EQ(response.error().code(), c.code) << c.url;
    }
    // The addresses were turned down before anything was sent, so the log is empty.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpSessionTest, TrustsOnlyTheConfiguredCertificates) {
    server.route("/", TestServer::reply(200, "ok"));
    // Generated anew, so it is a different certificate from the one the server presents.
    TestCertificate stranger;
    struct Case {
        const char* name;
        HttpSession::Options options;
        int code;
    };
    // A file that cannot be read must make the exchange fail with its own code, not fall back
    // silently to the system's certificates.
    HttpSession::Options missing;
    missing.trustedCertificates = "/nonexistent/ca.pem";
    const Case cases[] = {
        {"the server's certificate", trusting(), CURLE_OK},
        {"another certificate", trusting(stranger), CURLE_PEER_FAILED_VERIFICATION},
        {"the system's only", HttpSession::Options{}, CURLE_PEER_FAILED_VERIFICATION},
        {"an unreadable file", missing, CURLE_SSL_CACERT_BADFILE},
    };
    for (const auto& c : cases) {
        // A new session for each case, so no connection verified under other options is reused.
        HttpSession other(c.options);
        auto response = other.fetch(get(server.url("/")), {});
        if (c.code == CURLE_OK) {
            ASSERT_TRUE(response) << c.name << ": " << response.error().description();
            EXPECT_EQ(response->body, "ok");
        } else {
            ASSERT_FALSE(response) << c.name;
            EXPECT_EQ(response.error().code(), c.code) << c.name << ": " << response.error().description();
        }
    }
}

// Two servers present different certificates, one listed as a system authority and one as an
// extra. A single session must reach both, which fails if the extra file replaces the system's
// instead of adding to it.
TEST(HttpSessionTrust, KeepsTheSystemAuthoritiesNextToTheExtraOnes) {
    TestCertificate system;
    TestServer publicServer(system);
    TestServer localServer;
    publicServer.route("/", TestServer::reply(200, "public"));
    localServer.route("/", TestServer::reply(200, "local"));
    HttpSession::Options options = trusting();
    options.systemCertificates = system.pemPath().string();
    HttpSession both(options);
    auto fromPublic = both.fetch(get(publicServer.url("/")), {});
    auto fromLocal = both.fetch(get(localServer.url("/")), {});
    ASSERT_TRUE(fromPublic) << fromPublic.error().description();
    ASSERT_TRUE(fromLocal) << fromLocal.error().description();
    EXPECT_EQ(fromPublic->body, "public");
    EXPECT_EQ(fromLocal->body, "local");
}

// The trust store is parsed once and shared, but never kept past a change of its file: a certificate
// that a file no longer holds is no longer trusted.
TEST(HttpSessionTrust, TrustsWhatTheFileHoldsNowWhileSharingOneParse) {
    TestServer server;
    server.route("/", TestServer::reply(200, "ok"));
    TestCertificate stranger;
    const auto pemOf = [](const TestCertificate& certificate) {
        std::ifstream in(certificate.pemPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The process id keeps test programs running at the same time from sharing the file.
    const auto file = std::filesystem::temp_directory_path() / ("ostrel-trust-" + std::to_string(getpid()));
    // Replaced as a whole, as an editor or package manager does.
    const auto store = [&](const std::string& pem) {
        const auto next = file.string() + ".new";
        std::ofstream(next, std::ios::binary) << pem;
        // Renaming within one folder swaps the file in one step, so a reader finds the old
        // contents or the new, never a half-written file.
        std::filesystem::rename(next, file);
    };
    HttpSession::Options options;
    options.trustedCertificates = file.string();
    // The right certificate is put in and then taken out again: the last step fails if an earlier
    // parse is still in use.
    const struct {
        const TestCertificate* held;
        int code;
    } steps[] = {
        {&stranger, CURLE_PEER_FAILED_VERIFICATION},
        {&TestCertificate::shared(), CURLE_OK},
        {&stranger, CURLE_PEER_FAILED_VERIFICATION},
    };
    for (const auto& step : steps) {
        store(pemOf(*step.held));
        // The second round asks again while the file is unchanged, so the shared parse has to give
        // the same verdict as a new one.
        for (int session = 0; session < 2; ++session) {
            // The session lives for this one statement, so the next round needs a new connection
            // and a new verification.
            auto response = HttpSession(options).fetch(get(server.url("/")), {});
            EXPECT_EQ(response ? CURLE_OK : response.error().code(), step.code);
        }
        auto first = TrustStore::forFiles({}, file.string());
        auto second = TrustStore::forFiles({}, file.string());
        ASSERT_TRUE(first && second);
        // Equal pointers mean that the second call got the same store and did not parse the file
        // again.
        EXPECT_EQ(first->get(), second->get());
    }
    std::filesystem::remove(file);
}

// A system bundle's certificates are decoded only when a chain asks for their name, yet every one of them
// is trusted as when the whole bundle was parsed: several certificates of one name (all test certificates
// are named 127.0.0.1), an authority that signed the server's certificate, blocks that only the whole
// parse reads (trust settings), and a damaged block, which makes the bundle unusable as before.
TEST(HttpSessionTrust, TrustsEveryCertificateOfTheSystemBundleAsItsWholeParseDid) {
    const auto pemOf = [](const TestCertificate& certificate) {
        std::ifstream in(certificate.pemPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The machine's real bundle, to put the test certificates among many others. Where that file
    // does not exist the string is empty, and the cases run on the test certificates alone.
    const std::string system = [] {
        std::ifstream in("/etc/ssl/certs/ca-certificates.crt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    TestCertificate stranger;
    // Makes a certificate that may sign others, then a server certificate issued by it. The leaf
    // itself is in none of the bundles, so it can be trusted only through its issuer.
    testsite::Certificate::Request asAuthority;
    asAuthority.authority = true;
    asAuthority.commonName = "Ostrel Test Authority";
    asAuthority.alternativeNames = "";
    TestCertificate authority(*testsite::Certificate::create(asAuthority));
    testsite::Certificate::Request signedLeaf;
    signedLeaf.issuer = &authority.generated();
    TestCertificate leaf(*testsite::Certificate::create(signedLeaf));
    // OpenSSL writes this form under a label of its own, "TRUSTED CERTIFICATE", so code that looks
    // only for plain certificate blocks would pass over it.
    const std::string trustSettings = [&] {
        BIO* memory = BIO_new(BIO_s_mem());
        PEM_write_bio_X509_AUX(memory, TestCertificate::shared().certificate());
        char* data = nullptr;
        const long length = BIO_get_mem_data(memory, &data);
        // The pointer leads into the BIO's own memory, so the text is copied before the BIO is
        // freed.
        std::string text(data, static_cast<std::size_t>(length));
        BIO_free(memory);
        return text;
    }();
    // Framed like a certificate, but its contents cannot be read as one.
    const std::string damaged = "-----BEGIN CERTIFICATE-----\nTUlJQm9qQ0NBUitnQXdJQkFnSVFK\n"
                                "-----END CERTIFICATE-----\n";

    TestServer sharedServer;
    TestServer leafServer(leaf);
    sharedServer.route("/", TestServer::reply(200, "ok"));
    leafServer.route("/", TestServer::reply(200, "ok"));
    // `bundle` is the text of the system file, `server` the one to contact and `code` the result
    // expected.
    const struct {
        const char* name;
        std::string bundle;
        const TestServer* server;
        int code;
    } cases[] = {
        {"its own certificate after another of its name",
         system + pemOf(stranger) + pemOf(TestCertificate::shared()), &sharedServer, CURLE_OK},
        {"its own certificate before another of its name",
         pemOf(TestCertificate::shared()) + system + pemOf(stranger), &sharedServer, CURLE_OK},
        {"only another certificate of its name", system + pemOf(stranger), &sharedServer,
         CURLE_PEER_FAILED_VERIFICATION},
        {"the authority that signed it", system + pemOf(authority), &leafServer, CURLE_OK},
        {"no authority of it", system, &leafServer, CURLE_PEER_FAILED_VERIFICATION},
        {"its certificate with trust settings", system + trustSettings, &sharedServer, CURLE_OK},
        {"a damaged block", system + damaged + pemOf(TestCertificate::shared()), &sharedServer,
         CURLE_SSL_CACERT_BADFILE},
    };
    int index = 0;
    for (const auto& c : cases) {
        // A file name of its own for each case, so no store decoded for an earlier bundle can
        // answer for this one.
        const auto file =
            std::filesystem::temp_directory_path() /
            ("ostrel-bundle-" + std::to_string(getpid()) + "-" + std::to_string(index++) + ".pem");
        std::ofstream(file, std::ios::binary) << c.bundle;
        HttpSession::Options options;
        options.systemCertificates = file.string();
        // Two connections: the second finds what the first one's chain asked for already decoded.
        for (int connection = 0; connection < 2; ++connection) {
            auto response = HttpSession(options).fetch(get(c.server->url("/")), {});
            EXPECT_EQ(response ? CURLE_OK : response.error().code(), c.code)
                << c.name << ": " << (response ? "" : response.error().description());
        }
        std::filesystem::remove(file);
    }
}

// Sends `pieces` one-byte chunks, one every `gap`: never idle for long, but slow as a whole.
TestServer::Handler trickle(const TestServer& server, int pieces, std::chrono::milliseconds gap) {
    // The handler keeps a reference to the server, which must therefore outlive its use; here the
    // handler is a route of that same server.
    return [&server, pieces, gap](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/plain",
                                              [&server, pieces, gap](size_t offset, httplib::DataSink& sink) {
                                                  // The offset counts the bytes already sent, and with
                                                  // one byte per piece that is also the number of
                                                  // pieces.
                                                  if (offset >= static_cast<size_t>(pieces)) {
                                                      sink.done();
                                                      return true;
                                                  }
                                                  // If the wait reports false, nothing more is written
                                                  // and the false return ends the transfer.
                                                  return server.hold(gap) && sink.write("x", 1);
                                              });
    };
}

// Three limits work side by side: the session's idle time, the request's own timeout and the time
// for the whole exchange. All report the same curl code, so the cases are told apart by which
// limit is short.
TEST_F(HttpSessionTest, EndsSilentAndOverlongExchanges) {
    server.route("/stalled", server.stalled("first bytes", 1000));
    server.route("/held", server.delayed(60s, TestServer::reply(200, "late")));
    // At 50 ms a byte this would take about 50 seconds. No gap comes near the 60-second idle
    // limits, so only the 500 ms for the whole exchange can end it, after roughly ten bytes.
    server.route("/trickle", trickle(server, 1000, 50ms));
    struct Case {
        const char* name;
        std::string path;
        std::chrono::milliseconds sessionIdle;
        std::chrono::milliseconds requestTimeout;
        std::chrono::milliseconds resource;
    };
    const Case cases[] = {
        {"session idle, body stalled", "/stalled", 300ms, 60s, 1h},
        {"session idle, head held", "/held", 300ms, 60s, 1h},
        {"request timeout, head held", "/held", 60s, 300ms, 1h},
        {"whole exchange, never idle", "/trickle", 60s, 60s, 500ms},
    };
    for (const auto& c : cases) {
        HttpSession::Options options = trusting();
        options.idleTimeout = c.sessionIdle;
        options.resourceTimeout = c.resource;
        HttpSession timed(options);
        HttpRequest request = get(server.url(c.path));
        request.timeout = c.requestTimeout;
        auto started = std::chrono::steady_clock::now();
        auto response = timed.fetch(request, {});
        auto took = std::chrono::steady_clock::now() - started;
        ASSERT_FALSE(response) << c.name;
        EXPECT_EQ(response.error().code(), CURLE_OPERATION_TIMEDOUT)
            << c.name << ": " << response.error().description();
        // Far below the 60 seconds of the longer limits, so the short one must have ended the
        // exchange; the slack allows for a busy machine.
        EXPECT_LT(took, 5s) << c.name;
    }
}

TEST_F(HttpSessionTest, StopsARunningTransferWhenCancelled) {
    server.route("/held", server.delayed(60s, TestServer::reply(200, "late")));
    server.route("/stalled", server.stalled("some", 1000));
    for (const char* path : {"/held", "/stalled"}) {
        // A stop source cannot be rearmed once stopped, so each path gets a new one.
        std::stop_source stop;
        auto pending = std::async(std::launch::async,
                                  [&] { return session.fetch(get(server.url(path)), stop.get_token()); });
        // Cancelling before the request has reached the server would test a different case, the
        // one where nothing is sent.
        ASSERT_TRUE(server.waitForRequests(path, 1, 10s));
        // Gives the stalled reply time to deliver its first bytes, so that one transfer is stopped
        // while waiting for the head and the other in mid-body.
        std::this_thread::sleep_for(50ms);
        auto stopped = std::chrono::steady_clock::now();
        stop.request_stop();
        ASSERT_EQ(pending.wait_for(5s), std::future_status::ready) << path;
        auto took = std::chrono::steady_clock::now() - stopped;
        auto response = pending.get();
        ASSERT_FALSE(response) << path;
        // Cancellation is told apart from a timeout or a broken connection, so callers can treat
        // it differently.
        EXPECT_TRUE(response.error().isCancelled()) << path << ": " << response.error().description();
        EXPECT_LT(took, 1s) << path;
    }
}

// The token is checked before connecting: the failure equals the plain cancelled one, and the
// server's log stays empty.
TEST_F(HttpSessionTest, SendsNothingWhenAlreadyCancelled) {
    server.route("/", TestServer::reply(200, "ok"));
    std::stop_source stop;
    stop.request_stop();
    auto response = session.fetch(get(server.url("/")), stop.get_token());
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error(), Failure::cancelled());
    EXPECT_TRUE(server.requests().empty());
}

// The server sees the client's port, which stays the same as long as a connection is reused. The
// first three requests share one port; the fourth, from another session, comes from a different
// one.
TEST_F(HttpSessionTest, ReusesConnectionsOnlyInsideOneSession) {
    server.route("/a", TestServer::reply(200, "a"));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(fetch(get(server.url("/a"))));
    }
    HttpSession other(trusting());
    ASSERT_TRUE(other.fetch(get(server.url("/a")), {}));
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1].remotePort, seen[0].remotePort);
    EXPECT_EQ(seen[2].remotePort, seen[0].remotePort);
    EXPECT_NE(seen[3].remotePort, seen[0].remotePort);
}

TEST_F(HttpSessionTest, ServesSeveralThreadsAtOnce) {
    server.route("/slow", server.delayed(100ms, TestServer::reply(200, "done")));
    std::vector<std::future<Result<HttpResponse>>> pending;
    for (int i = 0; i < 6; ++i) {
        // The explicit launch policy gives each fetch a thread of its own; the default could put
        // it off until `get` and run the fetches one after another.
        pending.push_back(std::async(std::launch::async, [&] { return fetch(get(server.url("/slow"))); }));
    }
    for (auto& p : pending) {
        auto response = p.get();
        ASSERT_TRUE(response) << response.error().description();
        EXPECT_EQ(response->body, "done");
    }
    // Each of those ran on a connection of its own, which the session keeps for later requests.
    std::set<int> ports;
    for (const auto& seen : server.requests()) {
        ports.insert(seen.remotePort);
    }
    // The 100 ms delay makes the six requests overlap, so none can wait for another's connection
    // to fall free.
    EXPECT_EQ(ports.size(), 6u);
    ASSERT_TRUE(fetch(get(server.url("/slow"))));
    // The seventh request must come from one of the six known ports, which shows that the idle
    // connections were kept and are open to a thread that did not create them.
    EXPECT_EQ(ports.count(server.requests().back().remotePort), 1u);
}

} // namespace
} // namespace ostrel
