/*
 * Turns a local git repository into the HTTP answers of a GitHub-like service: commit lookups,
 * recursive tree listings, archives and raw files. publish() runs git, registers a route for each
 * answer and keeps the original content in bodies_ and the resolved ids in repositories_. The
 * methods that change an answer afterwards build on that kept content and do not update it, so a
 * second change starts from the original again. Most of them therefore need publish() first and
 * throw for a path or commit it did not record.
 */
#include "support/FakeGitHub.h"

#include <stdexcept>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "support/Subprocess.h"

namespace ostrel::test {
namespace {

// Touches only a to f, which is enough for hexadecimal commit ids: 9fc0 becomes 9FC0.
std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'f') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// A separator at the end adds no empty piece, so "a\nb\n" gives a and b, and empty text gives
// nothing. Two separators in a row do give an empty piece between them.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find(separator, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::string trimmedLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

} // namespace

// `arguments` must not be empty, as the error text uses its first element. Output is returned
// untouched, because archives and file contents must keep every byte; callers trim the line end
// from ids themselves. quotePath=false keeps non-ASCII file names unescaped.
std::string FakeGitHub::git(const std::filesystem::path& folder, const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"git", "-c", "core.quotePath=false"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::string output;
    if (run(command, output, folder) != 0) {
        throw std::runtime_error("git " + arguments.front() + " failed");
    }
    return output;
}

// The four path functions give the keys under which publish() stores bodies and routes, so callers
// should use them to name an answer they want to change.
std::string FakeGitHub::commitPath(const std::string& repository, const std::string& ref) {
    return "/repos/" + repository + "/commits/" + ref;
}
std::string FakeGitHub::treePath(const std::string& repository, const std::string& tree) {
    return "/repos/" + repository + "/git/trees/" + tree;
}
std::string FakeGitHub::rawPath(const std::string& repository, const std::string& commit,
                                const std::string& path) {
    return "/" + repository + "/" + commit + "/" + path;
}
std::string FakeGitHub::archivePath(const std::string& repository, const std::string& commit) {
    return "/" + repository + "/tar.gz/" + commit;
}

// `ref` can be HEAD, a short branch or tag name, or a full commit id in lower or upper case;
// anything else throws std::out_of_range.
std::string FakeGitHub::commitOf(const std::string& repository, const std::string& ref) const {
    return repositories_.at(repository).refs.at(ref);
}
// Unlike refs, trees are keyed by lower-case commit ids alone, so resolve other names with
// commitOf() first.
std::string FakeGitHub::treeOf(const std::string& repository, const std::string& commit) const {
    return repositories_.at(repository).trees.at(commit);
}

void FakeGitHub::publish(const std::string& repository, const std::filesystem::path& folder) {
    Published published{folder, {}, {}};
    // Listing the commits of all refs first fills trees, which the lookup loop below reads with
    // at() for each branch and tag.
    for (const auto& commit : split(git(folder, {"rev-list", "--all"}), '\n')) {
        published.refs[commit] = commit;
        // An upper-case id maps to the lower-case one, so its lookup answers with the usual
        // spelling of the sha.
        published.refs[upper(commit)] = commit;
        published.trees[commit] = trimmedLine(git(folder, {"rev-parse", commit + "^{tree}"}));
    }
    published.refs["HEAD"] = trimmedLine(git(folder, {"rev-parse", "HEAD"}));
    for (const auto& line : split(git(folder, {"for-each-ref", "--format=%(refname:short) %(objectname)",
                                               "refs/heads", "refs/tags"}),
                                  '\n')) {
        const auto space = line.find(' ');
        // An annotated tag's object is the tag itself, so ^{commit} follows it to the commit; for
        // branches and lightweight tags it changes nothing.
        published.refs[line.substr(0, space)] =
            trimmedLine(git(folder, {"rev-parse", line.substr(space + 1) + "^{commit}"}));
    }

    // The part after the slash names the archive's top folder: for owner/skills it is
    // skills-<commit>/. Without a slash, find() returns npos, adding 1 wraps to 0 and the whole
    // name is used.
    const auto top = repository.substr(repository.find('/') + 1);
    for (const auto& [ref, commit] : published.refs) {
        const auto tree = published.trees.at(commit);
        const nlohmann::json lookup = {
            {"sha", commit},
            {"url", "https://api.example/repos/" + repository + "/commits/" + commit},
            {"commit", {{"message", "change"}, {"tree", {{"sha", tree}, {"url", "tree"}}}}},
        };
        bodies_[commitPath(repository, ref)] = lookup.dump();
        server_.route(commitPath(repository, ref), TestServer::reply(200, lookup.dump()));
    }
    // Commits with the same tree share one listing path; the later pass stores the same entries
    // again.
    for (const auto& [commit, tree] : published.trees) {
        const auto listing = treeJson(published, tree, commit, false, std::nullopt);
        bodies_[treePath(repository, tree)] = listing;
        server_.route(treePath(repository, tree), TestServer::reply(200, listing));

        const auto archive =
            git(folder, {"archive", "--format=tar.gz", "--prefix=" + top + "-" + commit + "/", commit});
        bodies_[archivePath(repository, commit)] = archive;
        server_.route(archivePath(repository, commit), TestServer::reply(200, archive, "application/x-gzip"));

        // With -z, records end in NUL and paths are not quoted, so names with spaces or line
        // breaks survive. The path is taken after the first tab.
        for (const auto& record : split(git(folder, {"ls-tree", "-r", "-z", "--full-tree", commit}), '\0')) {
            // "<mode> <type> <object>\t<path>"
            const auto tab = record.find('\t');
            const auto fields = split(record.substr(0, tab), ' ');
            // Submodule entries have type commit and no content in this repository, so they get no
            // raw route.
            if (fields.size() == 3 && fields[1] == "blob") {
                routeRaw(rawPath(repository, commit, record.substr(tab + 1)),
                         git(folder, {"cat-file", "blob", fields[2]}));
            }
        }
    }
    // status() points its redirects here, so a client that follows one receives this text.
    server_.route(redirectTarget(), TestServer::reply(200, "never"));
    // Stored last, so a git command that throws earlier leaves no new entry in repositories_.
    repositories_[repository] = std::move(published);
}

// Lists the contents of `commit` but labels them with `tree`, or with claimedSha when given. -t
// adds the directories themselves as entries and -l adds the sizes.
std::string FakeGitHub::treeJson(const Published& published, const std::string& tree,
                                 const std::string& commit, bool truncated,
                                 const std::optional<std::string>& claimedSha) const {
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& record :
         split(git(published.folder, {"ls-tree", "-r", "-t", "-l", "-z", "--full-tree", commit}), '\0')) {
        // "<mode> <type> <object> <size, padded, or ->\t<path>"
        const auto tab = record.find('\t');
        std::vector<std::string> fields;
        // git pads the size column with spaces, which split() returns as empty pieces; dropping
        // them keeps the size at index 3.
        for (const auto& field : split(record.substr(0, tab), ' ')) {
            if (!field.empty()) {
                fields.push_back(field);
            }
        }
        nlohmann::json entry = {{"path", record.substr(tab + 1)},
                                {"mode", fields[0]},
                                {"type", fields[1]},
                                {"sha", fields[2]},
                                {"url", "https://api.example/blob"}};
        // Other entry types show "-" as their size, which std::stoll would reject with an
        // exception.
        if (fields[1] == "blob") {
            entry["size"] = std::stoll(fields[3]);
        }
        entries.push_back(entry);
    }
    return nlohmann::json{{"sha", claimedSha.value_or(tree)},
                          {"url", "https://api.example/tree"},
                          {"tree", entries},
                          {"truncated", truncated}}
        .dump();
}

// The hold time is read on each request, so holdRawFiles() also affects files that are already
// published. If the server's hold() returns false, the answer is 503 instead of the file.
void FakeGitHub::routeRaw(const std::string& path, const std::string& content) {
    bodies_[path] = content;
    server_.route(path, [this, content](const httplib::Request&, httplib::Response& response) {
        const std::chrono::milliseconds hold(rawHoldMilliseconds_.load());
        if (hold.count() > 0 && !server_.hold(hold)) {
            response.status = 503;
            return;
        }
        response.status = 200;
        response.set_content(content, "text/plain");
    });
}

std::string FakeGitHub::body(const std::string& path) const {
    const auto it = bodies_.find(path);
    if (it == bodies_.end()) {
        throw std::runtime_error("the fake serves nothing at " + path);
    }
    return it->second;
}

// Any 3xx status becomes a redirect to the fixed target; other statuses carry a small JSON
// message. The path need not have been published.
void FakeGitHub::status(const std::string& path, int status) {
    if (status >= 300 && status <= 399) {
        server_.route(path, TestServer::redirect(status, server_.url(redirectTarget())));
    } else {
        server_.route(path, TestServer::reply(status, "{\"message\":\"refused\"}"));
    }
}

// The listing still holds every entry; only its truncated flag says otherwise.
void FakeGitHub::truncateListing(const std::string& repository, const std::string& commit) {
    const auto& published = repositories_.at(repository);
    const auto tree = published.trees.at(commit);
    server_.route(treePath(repository, tree),
                  TestServer::reply(200, treeJson(published, tree, commit, true, std::nullopt)));
}

// The entries are the real ones, but the listing claims an id of forty zeros instead of the
// requested tree's.
void FakeGitHub::listAnotherTree(const std::string& repository, const std::string& commit) {
    const auto& published = repositories_.at(repository);
    const auto tree = published.trees.at(commit);
    server_.route(treePath(repository, tree),
                  TestServer::reply(200, treeJson(published, tree, commit, false, std::string(40, '0'))));
}

// With a length above the real size, the body ends early: a 5-byte file announced as 10 is written
// on the first call, and the second, at offset 5, returns false and aborts the response.
void FakeGitHub::announceLength(const std::string& path, std::uint64_t length) {
    const auto content = body(path);
    server_.route(path, [content, length](const httplib::Request&, httplib::Response& response) {
        response.status = 200;
        response.set_content_provider(static_cast<std::size_t>(length), "application/octet-stream",
                                      [content](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          if (offset == 0) {
                                              return sink.write(content.data(), content.size());
                                          }
                                          return false;
                                      });
    });
}

void FakeGitHub::lengthenBody(const std::string& path, const std::string& extra) {
    server_.route(path, TestServer::chunked(body(path) + extra));
}

// A prefix longer than the content is cut to the whole content by substr; the full size is passed
// along either way.
void FakeGitHub::stall(const std::string& path, std::size_t prefix) {
    const auto content = body(path);
    server_.route(path, server_.stalled(content.substr(0, prefix), content.size()));
}

// Flipping one bit of the first byte, such as A to a, changes the content but not its length, so a
// size comparison alone does not notice it.
void FakeGitHub::alterBody(const std::string& path) {
    auto content = body(path);
    if (content.empty()) {
        throw std::runtime_error("cannot alter an empty file");
    }
    content[0] = static_cast<char>(content[0] ^ 0x20);
    server_.route(path, TestServer::reply(200, content, "text/plain"));
}

// Replaces the file with a Git LFS pointer that states the real file's size. The oid is fixed and
// not computed from the content.
void FakeGitHub::servePointer(const std::string& path) {
    const auto size = body(path).size();
    server_.route(path, TestServer::reply(
                            200,
                            "version https://git-lfs.github.com/spec/v1\n"
                            "oid sha256:4d7a214614ab2935c943f9e0ff69d22eadbb8f32b1258daaa5e2ca24d17e2393\n"
                            "size " +
                                std::to_string(size) + "\n",
                            "text/plain"));
}

// Applies to raw files still on the route that publish() gave them; zero ends the holding.
void FakeGitHub::holdRawFiles(std::chrono::milliseconds duration) {
    rawHoldMilliseconds_ = duration.count();
}

} // namespace ostrel::test
