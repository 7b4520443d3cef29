// What the desktop's overall search (GNOME Shell's Activities) asks of the catalogue: results for the
// typed words within a deadline, narrowed locally while the words only grow, and the opaque ids that stand
// for them. The desktop gives a search little time and shows nothing for a failure, so every call is
// answered exactly once, in time, and with nothing rather than an error.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/Failure.h"
#include "base/MainThread.h"
#include "catalog/CatalogResource.h"

namespace ostrel {

class ShellSearch {
public:
    // The catalogue search of one kind ("skill" or "prompt"); blocks, runs on a worker thread and ends
    // with Failure::cancelled() once the token fires.
    using Search = std::function<Result<std::vector<CatalogResource>>(
        const std::string& text, const std::string& type, std::stop_token)>;
    // Receives the ids of one answer, best first; called exactly once per call, on the main thread.
    using Reply = std::function<void(std::vector<std::string> ids)>;

    // What the desktop shows for one result.
    struct Meta {
        std::string id;
        std::string name;        // the resource's title
        std::string description; // "Skill · 仓库 owner/repo", "Skill" or "Prompt"
    };

    // A result the user chose: the resource as the search found it and the words that found it.
    struct Choice {
        CatalogResource resource;
        std::string text;
    };

    // The desktop waits about a second for a provider; the rest is for the message's way there and back.
    static constexpr std::chrono::milliseconds defaultDeadline{800};
    static constexpr std::size_t limit = 8;
    // The finder's bound on a request.
    static constexpr std::size_t longest = 80;

    // `mainThread` is the thread that calls this object; it must outlive it.
    ShellSearch(MainThread& mainThread, Search search, std::chrono::milliseconds deadline = defaultDeadline);
    // Answers a call still waiting with nothing, cancels its search and waits for the workers.
    ~ShellSearch();
    ShellSearch(const ShellSearch&) = delete;
    ShellSearch& operator=(const ShellSearch&) = delete;

    // A new search for `terms`. A call still waiting is answered with nothing and its search cancelled.
    void initial(const std::vector<std::string>& terms, Reply reply);
    // The desktop's refinement of `previous` (ids of an earlier answer): filtered here when the words
    // extend the ones that found them and that search was complete, otherwise searched again.
    void subsearch(const std::vector<std::string>& previous, const std::vector<std::string>& terms,
                   Reply reply);
    // What to show for each id this object handed out recently, in the given order; unknown ids are left
    // out.
    std::vector<Meta> metas(const std::vector<std::string>& ids) const;
    // The result behind `id`, when it is one of the recent answers and still names a resource that may be
    // looked up.
    std::optional<Choice> choice(const std::string& id) const;

    // The desktop's words as one request: joined by single spaces, trimmed.
    static std::string joined(const std::vector<std::string>& terms);
    // Whether a request of `text` may be sent at all (the finder's own bounds).
    static bool searchable(const std::string& text);
    // Whether `newer` only adds to `older`, so that its results are among `older`'s.
    static bool extends(const std::string& newer, const std::string& older);
    // Whether `resource` still answers `newer` after `older` found it: every word of `newer` that is not
    // one of `older`'s appears in its name, title, summary, tools or repository.
    static bool stillMatches(const CatalogResource& resource, const std::vector<std::string>& newer,
                             const std::vector<std::string>& older);
    // Skills and prompts in one list by their relevance to `text`, each kind keeping its own order and a
    // Skill first between equals; at most `limit`.
    static std::vector<CatalogResource> merged(const std::string& text,
                                               const std::vector<CatalogResource>& skills,
                                               const std::vector<CatalogResource>& prompts);
    // The one-line description of a result.
    static std::string description(const CatalogResource& resource);
    // A catalogue text as one bounded line: control characters and line breaks become spaces.
    static std::string line(const std::string& text);

private:
    struct Run;
    // One answer handed out: the words, whether every search of it finished in time, and its ids.
    struct Answer {
        std::vector<std::string> terms;
        std::string text;
        bool complete = false;
        std::vector<std::string> ids;
    };
    struct Waiting {
        std::uint64_t generation = 0;
        std::vector<std::string> terms;
        Reply reply;
        std::shared_ptr<Run> run;
    };

    void start(const std::vector<std::string>& terms, Reply reply);
    void finish(std::uint64_t generation, std::vector<CatalogResource> skills,
                std::vector<CatalogResource> prompts, bool complete);
    // Ends the waiting call with nothing.
    void abandon();
    std::vector<std::string> remember(Answer answer, const std::vector<CatalogResource>& results);
    const Answer* answerHolding(const std::vector<std::string>& ids) const;

    MainThread& mainThread_; // unowned: outlives this and, through the destructor's join, every worker
    Search search_;
    std::chrono::milliseconds deadline_;
    std::string prefix_;
    std::uint64_t generation_ = 0;
    std::uint64_t nextId_ = 0;
    std::optional<Waiting> waiting_;
    // Runs cancelled or answered whose workers may still be finishing; joined before this goes.
    std::vector<std::shared_ptr<Run>> retired_;
    // The last few answers and the resources their ids stand for.
    std::deque<Answer> answers_;
    std::map<std::string, CatalogResource> resources_;
    // Continuations hold this weakly, so that one arriving after this object is gone does nothing.
    std::shared_ptr<ShellSearch*> self_;
};

} // namespace ostrel
