/*
 * Checks how ranking turns scored search results into one short, ordered list. A test builds a
 * ranking for a fixed query, feeds it result lists with merge, giving the search number with each
 * list, and reads the outcome from top and size. Search number and position in the list both lower
 * a record's rank, so the literals in these tests depend on the order in which records are written
 * down.
 */
#include <gtest/gtest.h>

#include "catalog/Ranking.h"

namespace ostrel::SkillCatalog {
namespace {

// A prompt for the query below: "做 ppt" as title scores 12, with "模板" as summary 17. `note` tells records
// of the same id apart without changing the score.
CatalogResource prompt(std::string id, std::string title, std::string summary = "", std::string note = "") {
    CatalogResource r{
        .id = std::move(id),
        .type = "prompt",
        .status = "published",
        .currentVersionId = "v1",
        .versionId = "v1",
        .content = {.title = std::move(title), .summary = std::move(summary)},
    };
    // Without a note the field stays unset, so records that are compared whole differ only where a
    // test asks for it.
    if (!note.empty()) {
        r.platformNote = note;
    }
    return r;
}

Query pptQuery() {
    Query q;
    // The whole text is not part of the title "做 ppt", so that title earns only the 12 for the
    // term "ppt". A title holding the full text earns much more, as p2 does further down.
    q.text = "ppt 模板";
    q.terms = {"ppt", "模板"};
    return q;
}

std::vector<std::string> ids(const std::vector<CatalogResource>& list) {
    std::vector<std::string> out;
    for (const auto& r : list) {
        out.push_back(r.id);
    }
    return out;
}

TEST(Ranking, RankIsScoreTimesHundredLessSearchAndPosition) {
    EXPECT_EQ(Ranking::rank(57, 0, 0), 5700);
    // Each search number costs 4 and each position 1, while a point of score is worth 100. Here 8
    // + 3 = 11 is lost, which is less than a single point of score.
    EXPECT_EQ(Ranking::rank(57, 2, 3), 5700 - 8 - 3);
    EXPECT_EQ(Ranking::rank(10000, 1, 23), 1000000 - 4 - 23);
}

TEST(Ranking, DropsIrrelevantResourcesAndOrdersByRankThenId) {
    Ranking ranking(pptQuery());
    ranking.merge(0, std::vector{
                         prompt("low", "做 ppt"),          // 12, rank 1200
                         prompt("none", "会议纪要"),       // 0, dropped
                         prompt("high", "做 ppt", "模板"), // 17, rank 1698
                         prompt("aab", "做 ppt"),          // 12, rank 1197
                         prompt("aaa", "PPT 配色"),        // 12, rank 1196
                     });
    ranking.merge(1, std::vector{
                         prompt("tie", "做 ppt"), // 12, rank 1196: equal to aaa
                     });
    EXPECT_EQ(ranking.size(), 5u);
    EXPECT_EQ(ids(ranking.top()), (std::vector<std::string>{"high", "low", "aab", "aaa", "tie"}));

    // Both lists come in as search 0 with their record at position 0, so both ranks are 1200. The
    // id alone decides, and "aaa" goes first although it arrived last.
    Ranking ties(pptQuery());
    ties.merge(0, std::vector{prompt("aab", "做 ppt")});
    ties.merge(0, std::vector{prompt("aaa", "做 ppt")});
    EXPECT_EQ(ids(ties.top()), (std::vector<std::string>{"aaa", "aab"}));
}

TEST(Ranking, KeepsEachResourceOnceUnderItsBestRank) {
    // Found by the first search at position 4 and by the second at position 0: the rank is score × 100 − 4
    // both times, and the record of whichever list arrived first stays.
    std::vector<CatalogResource> first = {prompt("a", "x"), prompt("b", "x"), prompt("c", "x"),
                                          prompt("d", "x"), prompt("same", "做 ppt", "", "first")};
    // The four "x" records score 0 and are dropped, yet they still take up positions 0 to 3. That
    // makes the ranks equal: 1200 − 0 − 4 and 1200 − 4 − 0 are both 1196.
    std::vector<CatalogResource> second = {prompt("same", "做 ppt", "", "second")};

    Ranking firstArrivesFirst(pptQuery());
    firstArrivesFirst.merge(0, first);
    firstArrivesFirst.merge(1, second);
    ASSERT_EQ(firstArrivesFirst.top().size(), 1u);
    EXPECT_EQ(firstArrivesFirst.top()[0].platformNote, "first");

    Ranking secondArrivesFirst(pptQuery());
    secondArrivesFirst.merge(1, second);
    secondArrivesFirst.merge(0, first);
    ASSERT_EQ(secondArrivesFirst.top().size(), 1u);
    EXPECT_EQ(secondArrivesFirst.top()[0].platformNote, "second");

    // A higher rank replaces the stored record, whichever list brings it.
    Ranking better(pptQuery());
    // The ranks in order of arrival are 1200, then 1700 − 8 = 1692, then 1200 − 4 = 1196. The
    // second replaces the first, and the third is too low to replace anything.
    better.merge(0, std::vector{prompt("same", "做 ppt", "", "plain")});
    better.merge(2, std::vector{prompt("same", "做 ppt", "模板", "richer")});
    better.merge(1, std::vector{prompt("same", "做 ppt", "", "later")});
    ASSERT_EQ(better.size(), 1u);
    EXPECT_EQ(better.top()[0].platformNote, "richer");
}

TEST(Ranking, OrderDoesNotDependOnArrival) {
    const std::vector<std::vector<CatalogResource>> lists = {
        {prompt("p1", "做 ppt"), prompt("p2", "ppt 模板"), prompt("p3", "模板")}, // ranks 1200, 6899, 4198
        {prompt("p3", "做 ppt", "模板"), prompt("p4", "做 ppt")},                 // ranks 1696, 1195
        {prompt("p5", "ppt ppt"), prompt("p1", "做 ppt")},                        // ranks 1192, 1191
    };
    Ranking inOrder(pptQuery());
    Ranking reversed(pptQuery());
    for (std::size_t i = 0; i < lists.size(); ++i) {
        inOrder.merge(i, lists[i]);
        // The search number travels with its list, so only the arrival order is reversed and the
        // ranks stay as noted above. Passing i instead would change the ranks themselves.
        reversed.merge(lists.size() - 1 - i, lists[lists.size() - 1 - i]);
    }
    // Whole records are compared, not just ids: p3 must end up with the content that ranked 4198
    // even when its 1696 version arrives first.
    EXPECT_EQ(inOrder.top(), reversed.top());
    EXPECT_EQ(ids(inOrder.top()), (std::vector<std::string>{"p2", "p3", "p1", "p4", "p5"}));
}

TEST(Ranking, KeepsTheBestEight) {
    Ranking ranking(pptQuery());
    std::vector<CatalogResource> twelve;
    for (int i = 0; i < 12; ++i) {
        // Numbering from 10 keeps every id at two digits. The ranks fall from 1200 to 1189, so the
        // list order decides here, not the ids.
        twelve.push_back(prompt("r" + std::to_string(10 + i), "做 ppt"));
    }
    ranking.merge(0, twelve);
    // The size counts every relevant record held, while top cuts its answer to eight unless told
    // otherwise.
    EXPECT_EQ(ranking.size(), 12u);
    EXPECT_EQ(ids(ranking.top()),
              (std::vector<std::string>{"r10", "r11", "r12", "r13", "r14", "r15", "r16", "r17"}));
    EXPECT_EQ(ranking.top(3).size(), 3u);

    Ranking nothing(pptQuery());
    nothing.merge(0, std::vector{prompt("x", "会议纪要")});
    EXPECT_TRUE(nothing.empty());
    EXPECT_TRUE(nothing.top().empty());
}

} // namespace
} // namespace ostrel::SkillCatalog
