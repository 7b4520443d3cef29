#include <string>

#include <gtest/gtest.h>

#include "ui/SkillFinderContent.h"

namespace ostrel {
namespace {

using Pane = SkillFinderContent::SearchPane;

const char* name(Pane pane) {
    switch (pane) {
    case Pane::suggestions:
        return "suggestions";
    case Pane::results:
        return "results";
    case Pane::noResults:
        return "noResults";
    case Pane::nothing:
        return "nothing";
    }
    return "?";
}

TEST(SkillFinderContent, SearchPaneFollowsTheQueryTheModelSearched) {
    struct Case {
        std::string query;
        std::string submitted;
        bool running;
        bool hasMatches;
        bool failed;
        Pane pane;
    };
    const Case cases[] = {
        // Before any search.
        {"", "", false, false, false, Pane::suggestions},
        {"pdf", "", false, false, false, Pane::suggestions},
        // A search that runs, found, found nothing or failed.
        {"pdf", "pdf", true, false, false, Pane::nothing},
        {"pdf", "pdf", false, true, false, Pane::results},
        {"pdf", "pdf", false, false, false, Pane::noResults},
        {"pdf", "pdf", false, false, true, Pane::nothing},
        // The model searched the query without the white space around it: an input method's full-width
        // space (U+3000), a no-break space, a tab or a line break at either end is the same query.
        {"pdf\u3000", "pdf", false, true, false, Pane::results},
        {"\u3000会议纪要\u3000", "会议纪要", false, false, false, Pane::noResults},
        {"pdf\u00a0", "pdf", false, true, false, Pane::results},
        {"\u00a0pdf", "pdf", false, true, false, Pane::results},
        {" pdf\t\n", "pdf", false, true, false, Pane::results},
        // White space inside the query is part of it.
        {"pdf\u3000转换", "pdf", false, true, false, Pane::suggestions},
        // An edit after the search brings the chips back, but not while the search still runs.
        {"pdf 转换", "pdf", false, true, false, Pane::suggestions},
        {"pdf 转换", "pdf", true, true, false, Pane::results},
    };
    for (const auto& c : cases) {
        const SkillFinderContent::Facts facts{.query = c.query,
                                              .submitted = c.submitted,
                                              .running = c.running,
                                              .hasMatches = c.hasMatches,
                                              .failed = c.failed};
        EXPECT_STREQ(name(SkillFinderContent::searchPane(facts)), name(c.pane))
            << "query \"" << c.query << "\" submitted \"" << c.submitted << "\" running " << c.running
            << " matches " << c.hasMatches << " failed " << c.failed;
    }
}

TEST(SkillFinderContent, OnlyAQueryWithTextCanSearch) {
    for (const char* blank : {"", " ", "\u3000", "\u00a0", "\t\n", "\u3000 \u00a0"}) {
        EXPECT_FALSE(SkillFinderContent::canSearch(blank)) << blank;
    }
    for (const char* query : {"pdf", "\u3000pdf", "会议纪要\u3000", "a"}) {
        EXPECT_TRUE(SkillFinderContent::canSearch(query)) << query;
    }
}

} // namespace
} // namespace ostrel
