// The whole community demo on loopback: the site with its demo pages and catalogue API, and a fake GitHub
// serving the demo's Skills from git repositories made at start from testsite/demo/repositories (with an
// older commit first where testsite/demo/earlier holds that version's files).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "DemoCatalog.h"
#include "DemoPages.h"
#include "TestSite.h"
#include "base/Failure.h"
#include "support/FakeGitHub.h"
#include "support/TestCertificate.h"
#include "support/TestServer.h"

namespace ostrel::testsite {

class Demo {
public:
    // The demo content of the source tree.
    static std::filesystem::path content();

    // Makes the repositories under `folder`, starts the servers and writes settings.json there.
    [[nodiscard]] static Result<std::unique_ptr<Demo>>
    start(const std::filesystem::path& folder, const std::filesystem::path& content = Demo::content());
    ~Demo();
    Demo(const Demo&) = delete;
    Demo& operator=(const Demo&) = delete;

    TestSite& site() const { return *site_; }
    std::string origin() const { return site_->origin(); }
    // OSTREL_SETTINGS for the application and ostrel-skill: the site, the fake GitHub's hosts and a
    // bundle trusting both servers' certificates.
    std::filesystem::path settingsPath() const { return site_->settingsPath(); }

    // The git repository that serves `repository` ("owner/repo") and the commit its Skills are pinned to.
    std::filesystem::path repositoryFolder(const std::string& repository) const;
    std::string pinnedCommit(const std::string& repository) const;
    // The older commit of `repository` whose files testsite/demo/earlier gives, if it has one.
    std::optional<std::string> earlierCommit(const std::string& repository) const;
    const DemoCatalog& catalog() const { return *catalog_; }

private:
    Demo() = default;

    std::map<std::string, std::filesystem::path> repositories_;
    std::map<std::string, std::string> commits_;
    std::map<std::string, std::string> earlier_;
    std::unique_ptr<test::TestCertificate> githubCertificate_;
    std::unique_ptr<test::TestServer> github_;
    std::unique_ptr<test::FakeGitHub> fakeGitHub_;
    std::unique_ptr<DemoCatalog> catalog_;
    std::unique_ptr<DemoPages> pages_;
    std::unique_ptr<TestSite> site_;
};

} // namespace ostrel::testsite
