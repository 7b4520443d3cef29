/*
 * Keeps the demo's resources as the JSON they were loaded from and answers the catalogue API out
 * of them: a search, a single resource and the install guide of a Skill. load checks the keys
 * once, so the later steps read them directly. Two things can change while the server runs, the
 * commit each repository is pinned to and the word whose searches are held back. Each sits behind
 * its own mutex, because tests change them while request threads read them.
 */
#include "DemoCatalog.h"

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

#include <httplib.h>

#include "base/Text.h"

namespace ostrel::testsite {
namespace {

using Json = nlohmann::json;

// The part of the title before the first separator: "Notes · Skill" gives "Notes". Without a
// separator find returns npos and the whole title stays.
std::string name(const Json& entry) {
    const auto title = entry.at("title").get<std::string>();
    return title.substr(0, title.find(" · "));
}

// Everything a search may match: the title, the summary, the display name and the author.
std::string searchable(const Json& entry) {
    // The newline after each field keeps a word from matching across two of them: "ab" followed by
    // "cd" does not contain "bc".
    std::string all;
    for (const char* key : {"title", "summary", "displayName", "author"}) {
        if (entry.contains(key)) {
            all += entry[key].get<std::string>() + "\n";
        }
    }
    return text::lowercased(all);
}

void answer(httplib::Response& response, const Json& data) {
    response.set_content(Json{{"data", data}}.dump(), "application/json");
}

} // namespace

// An empty word means that nothing is held; held counts the searches waiting now. It lives behind
// a shared pointer because a mutex cannot be moved, while the catalogue is moved out of load.
struct DemoCatalog::Hold {
    std::mutex mutex;
    std::condition_variable changed;
    std::string word;
    int held = 0;
};

struct DemoCatalog::Pins {
    mutable std::mutex mutex;
    std::map<std::string, std::string> commits;
};

// The guides made after this name the new commit. Only a repository known at load can be pinned;
// at throws for any other.
void DemoCatalog::pin(const std::string& repository, const std::string& commit) const {
    std::lock_guard lock(pins_->mutex);
    pins_->commits.at(repository) = commit;
}

std::string DemoCatalog::pinned(const std::string& repository) const {
    std::lock_guard lock(pins_->mutex);
    return pins_->commits.at(repository);
}

// Affects searches that arrive from now on. Those already waiting look only at whether the word is
// empty, so a different word does not let them go.
void DemoCatalog::holdSearches(std::string word) const {
    std::lock_guard lock(hold_->mutex);
    hold_->word = std::move(word);
}

void DemoCatalog::release() const {
    std::lock_guard lock(hold_->mutex);
    hold_->word.clear();
    hold_->changed.notify_all();
}

// Lets a test wait until its search has really arrived before it goes on, since a request takes
// time to reach the server.
int DemoCatalog::held() const {
    std::lock_guard lock(hold_->mutex);
    return hold_->held;
}

// Blocks the request's thread while its query contains the held word. The comparison is with the
// query as sent, so case matters here although search ignores it.
void DemoCatalog::wait(const std::string& query) const {
    std::unique_lock lock(hold_->mutex);
    if (hold_->word.empty() || query.find(hold_->word) == std::string::npos) {
        return;
    }
    ++hold_->held;
    // The wait gives up the mutex, so release and held can run meanwhile. After a minute the
    // search goes on anyway, so that a forgotten release cannot block the thread for good.
    hold_->changed.wait_for(lock, std::chrono::minutes(1), [this] { return hold_->word.empty(); });
    --hold_->held;
}

Result<DemoCatalog> DemoCatalog::load(const std::filesystem::path& file,
                                      const std::map<std::string, std::string>& commits) {
    std::ifstream in(file, std::ios::binary);
    const auto document = Json::parse(in, nullptr, false);
    if (!in || document.is_discarded() || !document.contains("resources")) {
        return fail(Failure::transport("cannot read the demo catalogue " + file.string()));
    }
    DemoCatalog catalog;
    catalog.hold_ = std::make_shared<Hold>();
    catalog.entries_ = document["resources"];
    catalog.pins_ = std::make_shared<Pins>();
    catalog.pins_->commits = commits;
    // The pages and the API read these keys without asking again.
    static const std::vector<std::string> everyEntry = {"id", "type", "title", "summary", "version"};
    static const std::vector<std::string> skill = {"repository", "path", "displayName", "security",
                                                   "environments"};
    for (const auto& entry : catalog.entries_) {
        const bool isSkill = entry.value("type", "") == "skill";
        // A Skill is checked against both lists; for other types the second pass repeats the first
        // list and changes nothing.
        for (const auto* keys : {&everyEntry, isSkill ? &skill : &everyEntry}) {
            for (const auto& key : *keys) {
                if (!entry.contains(key)) {
                    return fail(
                        Failure::transport("the demo catalogue lacks \"" + key + "\" for " + entry.dump()));
                }
            }
        }
        // guide looks the commit up with at, which would throw on a repository missing from the
        // map. The loop above has already made sure that the key exists.
        if (isSkill && !commits.contains(entry["repository"].get<std::string>())) {
            return fail(Failure::transport("the demo catalogue names an unknown repository for " +
                                           entry["id"].get<std::string>()));
        }
    }
    return catalog;
}

// Gives the first entry with this id, or null. The pointer leads into the catalogue's own entries,
// so it must not outlive them.
const Json* DemoCatalog::entry(const std::string& id) const {
    for (const auto& entry : entries_) {
        if (entry["id"] == id) {
            return &entry;
        }
    }
    return nullptr;
}

Json DemoCatalog::resource(const Json& entry) const {
    Json record = {
        {"id", entry["id"]},
        {"type", entry["type"]},
        {"status", "published"},
        {"currentVersionId", entry["version"]},
        {"versionId", entry["version"]},
        {"content", {{"title", entry["title"]}, {"summary", entry["summary"]}}},
    };
    if (entry.contains("tools")) {
        record["content"]["tools"] = entry["tools"];
    }
    if (entry["type"] == "skill") {
        // Only "passed" gives a clear badge; any other status shows as review.
        const bool passed = entry["security"]["status"] == "passed";
        record["securityBadge"] = {{"status", passed ? "clear" : "review"}};
        record["githubStarsSource"] = {{"repository", entry["repository"]}, {"name", name(entry)}};
    }
    return record;
}

// Only for a Skill, since load requires these keys of no other type. The commit is looked up at
// each call, so a pin made after the start shows. A path "skills/notes" gives the entry
// "skills/notes/SKILL.md"; an empty path means the root of the repository and gives "SKILL.md".
Json DemoCatalog::guide(const Json& entry) const {
    const auto path = entry["path"].get<std::string>();
    const auto repository = entry["repository"].get<std::string>();
    return {
        {"id", entry["id"]},
        {"status", "published"},
        {"name", name(entry)},
        {"displayName", entry["displayName"]},
        {"versionId", entry["version"]},
        {"currentVersionId", entry["version"]},
        {"source",
         {{"provider", "github"},
          {"repository", repository},
          {"path", path},
          {"commit", pinned(repository)}}},
        {"acquisition",
         {{"sourcePinned", true}, {"entryPath", path.empty() ? "SKILL.md" : path + "/SKILL.md"}}},
        {"security", entry["security"]},
        {"environments", entry["environments"]},
    };
}

// Each word of the query must occur somewhere in the entry, in any order and also inside a longer
// word: "note meet" finds "Meeting notes". A query without words matches every entry of the type.
// All matches come back at once, so total is the number of items.
Json DemoCatalog::search(const std::string& query, const std::string& type) const {
    std::vector<std::string> words;
    std::istringstream split(text::lowercased(query));
    for (std::string word; split >> word;) {
        words.push_back(word);
    }
    Json items = Json::array();
    for (const auto& entry : entries_) {
        if (entry["type"] != type) {
            continue;
        }
        const auto text = searchable(entry);
        bool all = true;
        for (const auto& word : words) {
            all = all && text.find(word) != std::string::npos;
        }
        if (all) {
            items.push_back(resource(entry));
        }
    }
    return {{"items", items}, {"total", items.size()}};
}

// The handlers keep this pointer, so the catalogue must neither move nor go away while the server
// runs.
void DemoCatalog::route(httplib::SSLServer& server) const {
    server.Get("/api/community/resources",
               [this](const httplib::Request& request, httplib::Response& response) {
                   // Held before the search is done, so the answer is made only after the release.
                   wait(request.get_param_value("q"));
                   answer(response, search(request.get_param_value("q"), request.get_param_value("type")));
               });
    server.Get(R"(/api/community/resources/([A-Za-z0-9_-]+)(/skill-guide)?)",
               [this](const httplib::Request& request, httplib::Response& response) {
                   const Json* found = entry(request.matches[1]);
                   const bool wantsGuide = request.matches[2].matched;
                   // The second group matches only when the address ends in /skill-guide. An
                   // unknown id and a guide for something other than a Skill get the same 404,
                   // with null as the data.
                   if (found == nullptr || (wantsGuide && (*found)["type"] != "skill")) {
                       response.status = 404;
                       answer(response, nullptr);
                       return;
                   }
                   answer(response, wantsGuide ? guide(*found) : resource(*found));
               });
}

} // namespace ostrel::testsite
