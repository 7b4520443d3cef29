// The demo's pages: the sections of the community site with Chinese demo content from testsite/demo/pages,
// resource pages with their install guides made from the demo catalogue, and the demo's stylesheet.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "DemoCatalog.h"

namespace httplib {
class SSLServer;
} // namespace httplib

namespace ostrel::testsite {

class DemoPages {
public:
    // `content` is the testsite/demo folder; `catalog` must outlive this object.
    DemoPages(std::filesystem::path content, const DemoCatalog& catalog);

    // A section page from its file: "{{card:ID}}" becomes that resource's card, "{{cards:skill}}" and
    // "{{cards:prompt}}" every card of that kind. Empty when the file is missing.
    std::string section(const std::string& file, const std::string& title) const;
    // The resource page of `id`, with the install guide for a Skill; empty when there is no such resource.
    std::string resourcePage(const std::string& kind, const std::string& id) const;

    void route(httplib::SSLServer& server) const;

private:
    std::string layout(const std::string& title, const std::string& body) const;
    std::string card(const nlohmann::json& entry) const;
    std::string guideSection(const nlohmann::json& entry) const;

    std::filesystem::path content_;
    const DemoCatalog& catalog_; // unowned
};

} // namespace ostrel::testsite
