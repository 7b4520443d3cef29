// The demo's catalogue: the resources of testsite/demo/catalog.json as the site's public catalogue API
// serves them (searches, records and install guides), each Skill pinned to the commit its demo repository
// was given at start.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/Failure.h"

namespace httplib {
class SSLServer;
} // namespace httplib

namespace ostrel::testsite {

class DemoCatalog {
public:
    // `commits` maps each repository ("owner/repo") to the commit its Skills are pinned to.
    [[nodiscard]] static Result<DemoCatalog> load(const std::filesystem::path& file,
                                                  const std::map<std::string, std::string>& commits);

    // The entries as the file describes them, in file order (the pages show them).
    const nlohmann::json& entries() const { return entries_; }
    const nlohmann::json* entry(const std::string& id) const;
    // What the API answers.
    nlohmann::json resource(const nlohmann::json& entry) const;
    nlohmann::json guide(const nlohmann::json& entry) const;
    // The resources of `type` whose texts contain every word of `query`, as a list body.
    nlohmann::json search(const std::string& query, const std::string& type) const;

    // /api/community/resources, /api/community/resources/{id} and …/{id}/skill-guide.
    void route(httplib::SSLServer& server) const;

    // A slow catalogue for the tests: from now on searches whose words contain `word` wait until
    // release() (or a minute). The hold belongs to the server, not to the catalogue's content.
    void holdSearches(std::string word) const;
    void release() const;
    // How many searches are waiting now.
    int held() const;

    // From now on the guides of `repository`'s Skills name `commit`: the repository published another
    // version (or, for a test, an older one). Like the hold, this belongs to the server.
    void pin(const std::string& repository, const std::string& commit) const;
    std::string pinned(const std::string& repository) const;

private:
    struct Hold;
    struct Pins;
    // Blocks a search for `query` while it is held.
    void wait(const std::string& query) const;

    nlohmann::json entries_;
    std::shared_ptr<Pins> pins_;
    std::shared_ptr<Hold> hold_;
};

} // namespace ostrel::testsite
