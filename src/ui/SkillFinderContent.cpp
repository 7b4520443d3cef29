/*
 * Takes a snapshot of the finder's state and derives from it which search pane shows. Keeping the
 * decision apart from the snapshot lets it work on plain values, without a model.
 */
#include "ui/SkillFinderContent.h"

#include <string>

#include "base/Text.h"
#include "skills/SkillFinder.h"

namespace ostrel {

SkillFinderContent::Facts SkillFinderContent::of(const SkillFinder& finder) {
    return {.query = *finder.query(),
            .submitted = *finder.submitted(),
            .running = !finder.progress()->empty(),
            .hasMatches = !finder.matches()->empty(),
            .failed = finder.error()->has_value()};
}

SkillFinderContent::SearchPane SkillFinderContent::searchPane(const Facts& facts) {
    // The submitted text is already trimmed, so the typed one is trimmed for the comparison:
    // "Excel " after a search for "Excel" keeps the results up.
    const std::string query = text::trimmed(facts.query);
    const bool suggesting = facts.submitted.empty() || (facts.submitted != query && !facts.running);
    if (suggesting) {
        return SearchPane::suggestions;
    }
    if (facts.hasMatches) {
        return SearchPane::results;
    }
    return facts.running || facts.failed ? SearchPane::nothing : SearchPane::noResults;
}

bool SkillFinderContent::canSearch(std::string_view query) {
    return !text::isBlank(query);
}

} // namespace ostrel
