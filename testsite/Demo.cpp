/*
 * Starts the demo in dependency order. Each repository listed in catalog.json is copied, committed
 * with git and published by the fake GitHub; the resulting commit ids go into the catalogue, the
 * catalogue into the pages, and both into the routes of the site, which starts last. Any failure
 * on the way returns an error, and the partly built Demo then takes down what it had started. The
 * finished object owns every server and answers questions about the repositories from maps filled
 * during the start.
 */
#include "Demo.h"

#include <fstream>
#include <optional>
#include <stdexcept>

#include "support/Subprocess.h"

namespace ostrel::testsite {
namespace {

using Json = nlohmann::json;

// On success head is set; earlier is set only when the repository has an overlay with older files.
struct Commits {
    std::optional<std::string> earlier;
    std::string head;
};

// Makes `folder` (a copy of `source`) a repository with fixed authors and dates, so that the demo pins the
// same commits on every start. With an `earlier` overlay the files as it has them are committed first, so
// that the repository has an older version of its Skills to install and update from.
Result<Commits> commitFolder(const std::filesystem::path& folder, const std::filesystem::path& source,
                             const std::filesystem::path& earlier) {
    // These options go before the git subcommand and override the user's configuration. Converted
    // line endings or a signature would change the commit ids, and signing could also ask for a
    // key.
    const std::vector<std::string> identity = {
        "-c", "user.name=Ostrel Demo", "-c", "user.email=demo@ostrel.example",
        "-c", "core.autocrlf=false",   "-c", "commit.gpgsign=false"};
    // Both dates are part of what a commit id is computed from, so both are fixed, through env and
    // for this one process. Gives the output when git exits with 0 and nothing otherwise, so that
    // an empty output still counts as success.
    const auto git = [&](const char* date, std::vector<std::string> arguments) {
        std::vector<std::string> command = {"env", std::string("GIT_AUTHOR_DATE=") + date,
                                            std::string("GIT_COMMITTER_DATE=") + date, "git"};
        command.insert(command.end(), identity.begin(), identity.end());
        command.insert(command.end(), arguments.begin(), arguments.end());
        std::string output;
        const int status = test::run(command, output, folder);
        return status == 0 ? std::optional(output) : std::nullopt;
    };
    const auto head = [&] {
        // rev-parse prints 40 hexadecimal digits and a newline; the newline is cut off. The date
        // may be empty because no commit is made.
        auto named = git("", {"rev-parse", "HEAD"});
        return named && named->size() >= 40 ? std::optional(named->substr(0, 40)) : std::nullopt;
    };
    const auto refused = [&](const char* what) {
        return fail(Failure::transport(std::string("git could not ") + what + " " + folder.string()));
    };
    // Naming the branch keeps the result independent of the user's default branch setting.
    if (!git("", {"init", "-q", "-b", "main"})) {
        return refused("make the demo repository");
    }
    Commits commits;
    std::error_code error;
    if (std::filesystem::is_directory(earlier, error)) {
        // The folder already holds the current files and the overlay is laid over them. If the
        // source has A and B and the overlay an older A and a C, the first commit has the older A,
        // B and C; the second has the current A and B.
        std::filesystem::copy(earlier, folder,
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing,
                              error);
        if (error || !git("2026-03-11T09:30:00+08:00", {"add", "-A"}) ||
            !git("2026-03-11T09:30:00+08:00", {"commit", "-q", "-m", "初版"})) {
            return refused("commit the earlier demo content of");
        }
        commits.earlier = head();
        // The current content replaces the earlier one whole: what only the earlier had goes.
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            // The .git folder stays, since it holds the commit just made.
            if (entry.path().filename() != ".git") {
                std::filesystem::remove_all(entry.path(), error);
            }
        }
        std::filesystem::copy(source, folder, std::filesystem::copy_options::recursive, error);
        if (error || !commits.earlier) {
            return refused("restore the demo content of");
        }
    }
    // git refuses a commit without changes, so an overlay must differ from the source, and a
    // repository without an overlay needs at least one file.
    if (!git("2026-03-18T09:30:00+08:00", {"add", "-A"}) ||
        !git("2026-03-18T09:30:00+08:00", {"commit", "-q", "-m", "演示内容"})) {
        return refused("make the demo repository");
    }
    auto named = head();
    if (!named) {
        return refused("name the demo commit of");
    }
    commits.head = *named;
    return commits;
}

} // namespace

std::filesystem::path Demo::content() {
    return OSTREL_DEMO_CONTENT;
}

// After the site, the members go in reverse order of declaration: the pages before the catalogue
// they refer to, and the fake GitHub before its server.
Demo::~Demo() {
    // The site reads the catalogue and the pages on its threads: stop it first.
    site_.reset();
}

Result<std::unique_ptr<Demo>> Demo::start(const std::filesystem::path& folder,
                                          const std::filesystem::path& content) {
    std::ifstream in(content / "catalog.json", std::ios::binary);
    // With exceptions turned off, a missing file and malformed JSON both give a discarded value,
    // so one check covers both.
    const auto document = Json::parse(in, nullptr, false);
    if (document.is_discarded() || !document.contains("repositories")) {
        return fail(Failure::transport("cannot read " + (content / "catalog.json").string()));
    }
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<Demo> demo(new Demo());
    std::error_code error;
    std::filesystem::create_directories(folder / "repositories", error);
    try {
        // With git (the fake GitHub answers from it), the fake certificate and the server.
        demo->githubCertificate_ = std::make_unique<test::TestCertificate>();
        demo->github_ = std::make_unique<test::TestServer>(*demo->githubCertificate_);
        demo->fakeGitHub_ = std::make_unique<test::FakeGitHub>(*demo->github_);
        for (const auto& [repository, source] : document["repositories"].items()) {
            const auto made = folder / "repositories" / source.get<std::string>();
            // Leftovers of a former start, its .git folder included, would otherwise mix with the
            // new copy and change the commits.
            std::filesystem::remove_all(made, error);
            std::filesystem::copy(content / "repositories" / source.get<std::string>(), made,
                                  std::filesystem::copy_options::recursive, error);
            if (error) {
                return fail(Failure::transport("cannot copy the demo repository " + repository));
            }
            auto commits = commitFolder(made, content / "repositories" / source.get<std::string>(),
                                        content / "earlier" / source.get<std::string>());
            if (!commits) {
                return fail(commits.error());
            }
            demo->repositories_[repository] = made;
            demo->commits_[repository] = commits->head;
            if (commits->earlier) {
                demo->earlier_[repository] = *commits->earlier;
            }
            // Published only once its commits exist.
            demo->fakeGitHub_->publish(repository, made);
        }
    } catch (const std::exception& failure) {
        return fail(Failure::transport(std::string("the fake GitHub did not start: ") + failure.what()));
    }

    auto catalog = DemoCatalog::load(content / "catalog.json", demo->commits_);
    if (!catalog) {
        return fail(catalog.error());
    }
    // The catalogue moves to the heap before anything refers to it: the pages and the route
    // handlers keep its address.
    demo->catalog_ = std::make_unique<DemoCatalog>(std::move(*catalog));
    demo->pages_ = std::make_unique<DemoPages>(content, *demo->catalog_);

    TestSite::Options options;
    // The raw pointers stay valid because Demo owns both objects and stops the site before they
    // go.
    options.routes = [catalog = demo->catalog_.get(),
                      pages = demo->pages_.get()](httplib::SSLServer& server) {
        catalog->route(server);
        pages->route(server);
    };
    const auto github = demo->github_->host();
    // One fake server stands in for all three GitHub hosts.
    options.settings = {{"githubApiHost", github}, {"githubRawHost", github}, {"githubArchiveHost", github}};
    options.trustedPem = demo->githubCertificate_->generated().pem();
    auto site = TestSite::start(folder / "site", std::move(options));
    if (!site) {
        return fail(site.error());
    }
    demo->site_ = std::move(*site);
    return demo;
}

std::filesystem::path Demo::repositoryFolder(const std::string& repository) const {
    // A repository not in the demo throws std::out_of_range, here and in pinnedCommit;
    // earlierCommit gives nothing instead.
    return repositories_.at(repository);
}

std::string Demo::pinnedCommit(const std::string& repository) const {
    return commits_.at(repository);
}

std::optional<std::string> Demo::earlierCommit(const std::string& repository) const {
    const auto found = earlier_.find(repository);
    return found == earlier_.end() ? std::nullopt : std::optional(found->second);
}

} // namespace ostrel::testsite
