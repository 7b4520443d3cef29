/*
 * Answers catalogue requests with JSON held in memory. The constructor registers the search route;
 * adding a Skill or a prompt first stores its records and then registers the routes of that id.
 * Handlers look records up when a request arrives, so later changes show without a new route. They
 * capture `this`, so the object must be alive while requests come in. `mutex_` guards the list and
 * both maps.
 */
#include "FakeCatalog.h"

namespace ostrel::test {

using nlohmann::json;

namespace {

std::string body(json data) {
    return json{{"data", std::move(data)}}.dump();
}

} // namespace

FakeCatalog::FakeCatalog(TestServer& server) : server_(server) {
    server_.route(listPath(), [this](const httplib::Request& request, httplib::Response& response) {
        const std::string type = request.get_param_value("type");
        json items = json::array();
        {
            std::lock_guard lock(mutex_);
            // `item` is const, and nlohmann's const `operator[]` needs the key to exist; both
            // methods that fill `items_` set `type`.
            for (const auto& item : items_)
                if (item["type"] == type)
                    items.push_back(item);
        }
        response.set_content(body({{"items", items}}), "application/json");
    });
}

json FakeCatalog::resourceOf(const Skill& skill) {
    return {
        {"id", skill.id},
        {"type", "skill"},
        {"status", "published"},
        {"currentVersionId", skill.version},
        {"versionId", skill.version},
        {"content", {{"title", skill.name + " · " + skill.purpose}, {"summary", skill.summary}}},
        {"githubStarsSource", {{"repository", skill.repository}, {"name", skill.name}}},
    };
}

// `entryPath` joins folder and file name: `skills/pdf` gives `skills/pdf/SKILL.md`, while an empty
// path gives plain `SKILL.md` without a leading slash.
json FakeCatalog::guideOf(const Skill& skill) {
    return {
        {"id", skill.id},
        {"status", "published"},
        {"name", skill.name},
        {"displayName", "PDF 工具"},
        {"versionId", skill.version},
        {"currentVersionId", skill.version},
        {"source",
         {{"provider", "github"},
          {"repository", skill.repository},
          {"path", skill.path},
          {"commit", skill.commit}}},
        {"acquisition",
         {{"sourcePinned", true}, {"entryPath", skill.path.empty() ? "SKILL.md" : skill.path + "/SKILL.md"}}},
        {"security",
         {{"status", skill.security},
          {"checks", json::array({{{"title", "读取本地文件"}, {"status", "review"}},
                                  {{"title", "无网络访问"}, {"status", "clear"}}})}}},
        {"environments", skill.environments},
    };
}

// Adding an id twice lists it twice, since `items_` is only appended to, while its record and
// guide are replaced.
void FakeCatalog::add(const Skill& skill) {
    {
        std::lock_guard lock(mutex_);
        items_.push_back(resourceOf(skill));
        resources_[skill.id] = resourceOf(skill);
        guides_[skill.id] = guideOf(skill);
    }
    serve(skill.id);
}

// Stores no guide, so the guide route answers 404 until `setGuide` supplies one.
void FakeCatalog::addPrompt(const std::string& id, const std::string& title, const std::string& version) {
    const json prompt = {
        {"id", id},
        {"type", "prompt"},
        {"status", "published"},
        {"currentVersionId", version},
        {"versionId", version},
        {"content", {{"title", title}}},
    };
    {
        std::lock_guard lock(mutex_);
        items_.push_back(prompt);
        resources_[id] = prompt;
    }
    serve(id);
}

// Registers no route: the id also has to go through `add` or `addPrompt` for its guide to be
// reachable.
void FakeCatalog::setGuide(const std::string& id, json guide) {
    std::lock_guard lock(mutex_);
    guides_[id] = std::move(guide);
}

void FakeCatalog::serve(const std::string& id) {
    const auto answer = [this](std::map<std::string, json>& records, const std::string& key) {
        // The key is copied because the handler outlives this call; `records` refers to the member
        // map itself, so a request sees its current content.
        return [this, &records, key](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            const auto found = records.find(key);
            if (found == records.end()) {
                response.status = 404;
                return;
            }
            response.set_content(body(found->second), "application/json");
        };
    };
    server_.route(resourcePath(id), answer(resources_, id));
    server_.route(guidePath(id), answer(guides_, id));
}

} // namespace ostrel::test
