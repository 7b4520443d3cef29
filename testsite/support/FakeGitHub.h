// GitHub's REST commit lookup and recursive tree, raw files and tar.gz archives, served over loopback
// HTTPS from real git repositories: every answer is computed with git (rev-parse, ls-tree, cat-file,
// archive) from the repository folder given. Switches turn single answers into the faults the client must
// survive.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/TestServer.h"

namespace ostrel::test {

class FakeGitHub {
public:
    // Routes on `server` (unowned; it must outlive this object). All three GitHub hosts of the settings
    // point at that one server, so the paths alone tell the services apart.
    explicit FakeGitHub(TestServer& server) : server_(server) {}

    // Serves `repository` ("owner/repo") from the git repository in `folder` as it is now: HEAD, every
    // branch and tag, and every commit by its id in lower and upper case. Call again after new commits.
    void publish(const std::string& repository, const std::filesystem::path& folder);

    // Request paths, as the server sees them (decoded).
    static std::string commitPath(const std::string& repository, const std::string& ref);
    static std::string treePath(const std::string& repository, const std::string& tree);
    static std::string rawPath(const std::string& repository, const std::string& commit,
                               const std::string& path);
    static std::string archivePath(const std::string& repository, const std::string& commit);

    // What the listing road needs to name: the commit a ref resolves to and the commit's root tree.
    std::string commitOf(const std::string& repository, const std::string& ref) const;
    std::string treeOf(const std::string& repository, const std::string& commit) const;

    // Fault switches. Each replaces the answer at one request path until the next publish().
    // A bare status; for 3xx a Location that points at `redirectTarget()`, which is served but must never
    // be requested.
    void status(const std::string& path, int status);
    static std::string redirectTarget() { return "/redirected/elsewhere"; }
    // The tree listing says truncated = true, or names another tree than it was asked for.
    void truncateListing(const std::string& repository, const std::string& commit);
    void listAnotherTree(const std::string& repository, const std::string& commit);
    // The true body, but announced with `length` bytes (more than the client's limit).
    void announceLength(const std::string& path, std::uint64_t length);
    // The true body followed by `extra` bytes, sent chunked, so no length is announced.
    void lengthenBody(const std::string& path, const std::string& extra);
    // `prefix` of the body, then nothing until the server stops.
    void stall(const std::string& path, std::size_t prefix = 1);
    // The same number of bytes as the true body, but other bytes.
    void alterBody(const std::string& path);
    // A Git LFS pointer instead of the file.
    void servePointer(const std::string& path);
    // Holds every raw file answer for `duration` before sending it.
    void holdRawFiles(std::chrono::milliseconds duration);

    // Runs git with `arguments` in `folder` and returns its standard output (the test fails on an error).
    static std::string git(const std::filesystem::path& folder, const std::vector<std::string>& arguments);

private:
    struct Published {
        std::filesystem::path folder;
        std::map<std::string, std::string> refs;  // ref -> commit
        std::map<std::string, std::string> trees; // commit -> root tree
    };

    std::string treeJson(const Published& published, const std::string& tree, const std::string& commit,
                         bool truncated, const std::optional<std::string>& claimedSha) const;
    // The body that the path serves when nothing is switched, if it serves one.
    std::string body(const std::string& path) const;
    void routeRaw(const std::string& path, const std::string& content);

    TestServer& server_; // unowned
    std::map<std::string, Published> repositories_;
    std::map<std::string, std::string> bodies_;        // request path -> true body, for the switches
    std::atomic<std::int64_t> rawHoldMilliseconds_{0}; // read by the server's threads
};

} // namespace ostrel::test
