/*
 * Runs a local test server and fetches from it through a real HTTP session, to check how a request
 * is matched to a route and how it is recorded. Exact routes win over prefixes, a longer prefix
 * wins over a shorter one, and an unmatched path gets a 404.
 */
#include <gtest/gtest.h>

#include "base/HttpSession.h"
#include "support/TestServer.h"

namespace ostrel {
namespace {

TEST(TestServer, PicksTheExactRouteThenTheLongestPrefix) {
    test::TestServer server;
    server.route("/acme/skills/abc/SKILL.md", test::TestServer::reply(200, "exact"));
    server.routePrefix("/acme/", test::TestServer::reply(200, "owner"));
    server.routePrefix("/acme/skills/", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("repository " + request.path, "text/plain");
    });
    HttpSession::Options options;
    // The session must be given the server's test certificate to accept the connection.
    options.trustedCertificates = test::TestCertificate::shared().pemPath().string();
    HttpSession session(options);
    struct Case {
        std::string target;
        int status;
        std::string body;
    };
    // The second case also matches "/acme/", but the longer prefix answers; its handler sees the
    // path with %20 decoded and without the query.
    const Case cases[] = {
        {"/acme/skills/abc/SKILL.md", 200, "exact"},
        {"/acme/skills/abc/a%20b.md?x=1", 200, "repository /acme/skills/abc/a b.md"},
        {"/acme/tools/x", 200, "owner"},
        {"/other", 404, ""},
    };
    for (const auto& c : cases) {
        HttpRequest request;
        request.url = server.url(c.target);
        auto response = session.fetch(request, {});
        ASSERT_TRUE(response) << c.target << ": " << response.error().description();
        EXPECT_EQ(response->status, c.status) << c.target;
        EXPECT_EQ(response->body, c.body) << c.target;
    }
    // Index 1 is the second case; the record keeps the target as sent, still escaped and with its
    // query.
    EXPECT_EQ(server.requests().at(1).target, "/acme/skills/abc/a%20b.md?x=1");
    server.reset();
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace ostrel
