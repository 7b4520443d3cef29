// Which pane of the skill finder's search side shows for a state of its model, and whether a search can
// start. Decided from the model's own values, so that the view and the model agree about the query: the
// model trims Unicode white space, and a query typed with a Chinese input method often ends in U+3000.
#pragma once

#include <string_view>

namespace ostrel {

class SkillFinder;

struct SkillFinderContent {
    enum class SearchPane { suggestions, results, noResults, nothing };

    struct Facts {
        std::string_view query;     // as typed
        std::string_view submitted; // what the last search asked (the model trims it), empty before one
        bool running = false;
        bool hasMatches = false;
        bool failed = false;
    };

    // The facts of `finder` now; the views into its strings last until the model next changes them.
    static Facts of(const SkillFinder& finder);

    // The suggestion chips show before a search and once the query is edited away from the submitted one
    // (unless a search still runs); otherwise the results, or "no results" after a search that ended
    // without matches or error. The error row has its own place: a failed search shows no pane.
    static SearchPane searchPane(const Facts& facts);
    // A query of nothing but white space searches nothing.
    static bool canSearch(std::string_view query);
};

} // namespace ostrel
