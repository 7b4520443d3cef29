#include "Demo.h"

#include <fstream>
#include <stdexcept>

#include "support/Subprocess.h"

namespace ostrel::testsite {
namespace {

using Json = nlohmann::json;

// Commits with a fixed author and date, so that the demo pins the same commits on every start.
Result<std::string> commitFolder(const std::filesystem::path& folder) {
    const std::vector<std::string> identity = {
        "-c", "user.name=Ostrel Demo", "-c", "user.email=demo@ostrel.example",
        "-c", "core.autocrlf=false",   "-c", "commit.gpgsign=false"};
    const auto git = [&](std::vector<std::string> arguments) {
        std::vector<std::string> command = {"env", "GIT_AUTHOR_DATE=2026-03-18T09:30:00+08:00",
                                            "GIT_COMMITTER_DATE=2026-03-18T09:30:00+08:00", "git"};
        command.insert(command.end(), identity.begin(), identity.end());
        command.insert(command.end(), arguments.begin(), arguments.end());
        std::string output;
        const int status = test::run(command, output, folder);
        return status == 0 ? std::optional(output) : std::nullopt;
    };
    if (!git({"init", "-q", "-b", "main"}) || !git({"add", "-A"}) ||
        !git({"commit", "-q", "-m", "演示内容"})) {
        return fail(Failure::transport("git could not make the demo repository " + folder.string()));
    }
    auto head = git({"rev-parse", "HEAD"});
    if (!head || head->size() < 40) {
        return fail(Failure::transport("git could not name the demo commit of " + folder.string()));
    }
    return head->substr(0, 40);
}

} // namespace

std::filesystem::path Demo::content() {
    return OSTREL_DEMO_CONTENT;
}

Demo::~Demo() {
    // The site reads the catalogue and the pages on its threads: stop it first.
    site_.reset();
}

Result<std::unique_ptr<Demo>> Demo::start(const std::filesystem::path& folder,
                                          const std::filesystem::path& content) {
    std::ifstream in(content / "catalog.json", std::ios::binary);
    const auto document = Json::parse(in, nullptr, false);
    if (document.is_discarded() || !document.contains("repositories")) {
        return fail(Failure::transport("cannot read " + (content / "catalog.json").string()));
    }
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
            std::filesystem::remove_all(made, error);
            std::filesystem::copy(content / "repositories" / source.get<std::string>(), made,
                                  std::filesystem::copy_options::recursive, error);
            if (error) {
                return fail(Failure::transport("cannot copy the demo repository " + repository));
            }
            auto commit = commitFolder(made);
            if (!commit) {
                return fail(commit.error());
            }
            demo->repositories_[repository] = made;
            demo->commits_[repository] = *commit;
            demo->fakeGitHub_->publish(repository, made);
        }
    } catch (const std::exception& failure) {
        return fail(Failure::transport(std::string("the fake GitHub did not start: ") + failure.what()));
    }

    auto catalog = DemoCatalog::load(content / "catalog.json", demo->commits_);
    if (!catalog) {
        return fail(catalog.error());
    }
    demo->catalog_ = std::make_unique<DemoCatalog>(std::move(*catalog));
    demo->pages_ = std::make_unique<DemoPages>(content, *demo->catalog_);

    TestSite::Options options;
    options.routes = [catalog = demo->catalog_.get(),
                      pages = demo->pages_.get()](httplib::SSLServer& server) {
        catalog->route(server);
        pages->route(server);
    };
    const auto github = demo->github_->host();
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
    return repositories_.at(repository);
}

std::string Demo::pinnedCommit(const std::string& repository) const {
    return commits_.at(repository);
}

} // namespace ostrel::testsite
