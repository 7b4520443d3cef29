// A download's body asked again with the application's client: written only when it is the same file,
// declined untouched otherwise, and never leaving a partial file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "downloads/DownloadFetch.h"
#include "support/TemporaryFolder.h"
#include "support/TestMainThread.h"
#include "support/TestServer.h"

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using Outcome = DownloadFetch::Outcome;
using test::TestServer;

// Makes the fixture's session accept the shared test certificate by naming its PEM file as the
// trusted one.
HttpSession::Options trusting() {
    HttpSession::Options options;
    options.trustedCertificates = test::TestCertificate::shared().pemPath().string();
    return options;
}

// Opened in binary so that the bytes compare as they lie on disk. A file that cannot be opened
// reads as an empty string, so comparing with the non-empty body also fails when the file is
// missing.
std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class DownloadFetchTest : public ::testing::Test {
protected:
    // Builds a request that agrees with the fixture's body in type and length. Each test then
    // changes either the request or the server's answer, so that only that difference decides the
    // outcome.
    DownloadFetch::Request request(const std::string& path) {
        DownloadFetch::Request request;
        request.url = server.url(path);
        request.part = part;
        request.mimeType = "application/octet-stream";
        request.length = body.size();
        return request;
    }

    // Runs a fetch to its end: the outcome, and how often it said that writing began.
    std::pair<std::optional<Outcome>, int> run(DownloadFetch::Request request) {
        std::optional<Outcome> outcome;
        int writing = 0;
        DownloadFetch::Events events;
        events.writing = [&] { ++writing; };
        events.ended = [&](Outcome ended) { outcome = ended; };
        // Declared after the values its callbacks refer to, so the fetch is destroyed before them
        // when run() returns.
        DownloadFetch fetch(session, mainThread, std::move(request), std::move(events));
        // An EXPECT, because an ASSERT cannot be used in a function that returns a value. After
        // ten seconds without an end the outcome stays empty, which matches none of the expected
        // outcomes.
        EXPECT_TRUE(mainThread.drainUntil([&] { return outcome.has_value(); }, 10s));
        return {outcome, writing};
    }

    TestServer server;
    HttpSession session{trusting()};
    test::TestMainThread mainThread;
    test::TemporaryFolder folder;
    std::filesystem::path part = folder.path() / ".part";
    const std::string body = std::string(300000, 'b');
};

TEST_F(DownloadFetchTest, SameFileIsWrittenWithTheGivenHeaders) {
    server.route("/file", TestServer::reply(200, body, "application/octet-stream; charset=binary"));
    auto fetch = request("/file");
    // The letter case differs from the server's type, and the server adds a charset parameter;
    // neither may make it another file.
    fetch.mimeType = "Application/Octet-Stream";
    fetch.headers = {{"Cookie", "member=1"}, {"User-Agent", "Engine/1"}};
    auto [outcome, writing] = run(fetch);
    EXPECT_EQ(outcome, Outcome::saved);
    EXPECT_EQ(writing, 1);
    EXPECT_EQ(read(part), body);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].headers.find("Cookie")->second, "member=1");
    EXPECT_EQ(server.requests()[0].headers.find("User-Agent")->second, "Engine/1");
}

TEST_F(DownloadFetchTest, AnotherAnswerIsDeclinedWithoutCreatingTheFile) {
    struct Case {
        const char* name;
        TestServer::Handler handler;
    } cases[] = {
        {"not found", TestServer::reply(404, "")},
        {"a redirect", TestServer::redirect(302, "/elsewhere")},
        {"another type", TestServer::reply(200, body, "text/html")},
        {"another length", TestServer::reply(200, body + "!", "application/octet-stream")},
        {"refused connection", TestServer::Handler{}},
    };
    for (auto& [name, handler] : cases) {
        server.reset();
        auto fetch = request("/file");
        if (handler) {
            server.route("/file", handler);
        } else {
            // An empty handler stands for no server at all: the address is a loopback port where
            // nothing is expected to listen.
            fetch.url = "https://127.0.0.1:1/file";
        }
        // The count of 0 matters as much as the outcome: an answer must be judged before writing
        // is announced. The longer body, for instance, has 300001 bytes against the 300000 asked
        // for.
        EXPECT_EQ(run(fetch), std::make_pair(std::optional(Outcome::declined), 0)) << name;
        EXPECT_FALSE(std::filesystem::exists(part)) << name;
    }
}

TEST_F(DownloadFetchTest, BodyThatBreaksOffFailsAndLeavesNoFile) {
    // The announced 300000 bytes match the request, so writing begins; only 100000 arrive, and the
    // file begun must go again.
    server.route("/file", TestServer::announcing(body.size(), body.substr(0, 100000)));
    auto [outcome, writing] = run(request("/file"));
    EXPECT_EQ(outcome, Outcome::failed);
    EXPECT_EQ(writing, 1);
    EXPECT_FALSE(std::filesystem::exists(part));
}

TEST_F(DownloadFetchTest, ChunkedBodyCutShortFails) {
    server.route("/file", [this](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider(
            "application/octet-stream", [this](std::size_t offset, httplib::DataSink& sink) {
                // Sends 1000 bytes at offset 0 and still returns false, which makes the server
                // library abandon the response before its closing chunk.
                return offset == 0 && sink.write(body.data(), 1000) && false;
            });
    });
    auto fetch = request("/file");
    // With no expected length, a byte count cannot reveal the cut; the broken transfer itself has
    // to be noticed.
    fetch.length.reset();
    EXPECT_EQ(run(fetch).first, Outcome::failed);
    EXPECT_FALSE(std::filesystem::exists(part));
}

TEST_F(DownloadFetchTest, SomethingAlreadyUnderTheHiddenNameIsLeftAlone) {
    server.route("/file", TestServer::reply(200, body, "application/octet-stream"));
    std::ofstream(part) << "mine";
    EXPECT_EQ(run(request("/file")).first, Outcome::failed);
    EXPECT_EQ(read(part), "mine");

    std::filesystem::remove(part);
    // The link's target does not exist. Opening the part file through the link would create it,
    // which the last check rules out.
    std::filesystem::create_symlink(folder.path() / "target", part);
    EXPECT_EQ(run(request("/file")).first, Outcome::failed);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "target"));
}

TEST_F(DownloadFetchTest, StoppingRemovesWhatWasWrittenAndReportsNothing) {
    server.route("/file", server.stalled(body.substr(0, 100000), body.size()));
    bool writing = false;
    bool ended = false;
    DownloadFetch::Events events;
    events.writing = [&] { writing = true; };
    events.ended = [&](Outcome) { ended = true; };
    {
        // The block ends the fetch's life while the body is still incomplete; destroying it is how
        // a fetch is stopped.
        DownloadFetch fetch(session, mainThread, request("/file"), std::move(events));
        ASSERT_TRUE(mainThread.drainUntil([&] { return writing; }, 10s));
        ASSERT_TRUE(std::filesystem::exists(part));
    }
    // Checked before the main thread runs again, so the file must be gone by the time the
    // destructor returns.
    EXPECT_FALSE(std::filesystem::exists(part));
    // Runs whatever was already queued for the main thread, so that a late report of the end would
    // show here.
    mainThread.drain();
    EXPECT_FALSE(ended);
}

} // namespace
} // namespace ostrel
