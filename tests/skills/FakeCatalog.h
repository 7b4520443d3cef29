// The site's public catalogue API served from a loopback test server: every search lists all resources of
// the asked type (the client ranks them), and each resource has its record and, for a Skill, its install
// guide.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "support/TestServer.h"

namespace ostrel::test {

class FakeCatalog {
public:
    // A published Skill whose guide points at `repository`/`path` at `commit`.
    struct Skill {
        std::string id;
        std::string name;
        std::string repository;
        std::string path;
        std::string commit;
        std::string version = "v1";
        std::string security = "passed";
        nlohmann::json environments = nlohmann::json::array();
        // The title is the name, " · " and the purpose.
        std::string purpose = "处理 PDF 文件";
        std::string summary = "把 PDF 转成文本";
    };

    explicit FakeCatalog(TestServer& server);

    // Lists the Skill and serves its record and guide.
    void add(const Skill& skill);
    // Lists a published prompt titled `title`.
    void addPrompt(const std::string& id, const std::string& title, const std::string& version = "v1");
    // Replaces the guide that is served for `id` from now on.
    void setGuide(const std::string& id, nlohmann::json guide);

    static nlohmann::json resourceOf(const Skill& skill);
    static nlohmann::json guideOf(const Skill& skill);

    static std::string listPath() { return "/api/community/resources"; }
    static std::string resourcePath(const std::string& id) { return listPath() + "/" + id; }
    static std::string guidePath(const std::string& id) { return resourcePath(id) + "/skill-guide"; }

private:
    void serve(const std::string& id);

    TestServer& server_; // not owned; outlives this
    std::mutex mutex_;   // handlers run on the server's threads
    nlohmann::json items_ = nlohmann::json::array();
    std::map<std::string, nlohmann::json> resources_;
    std::map<std::string, nlohmann::json> guides_;
};

} // namespace ostrel::test
