/*
 * Pins down the relevance score a query gives a resource. An exact name settles the score at
 * 10000; otherwise points for terms and topic words are added up and penalties for unwanted topics
 * taken off. Most tests set the query's fields by hand and run tables of cases through
 * expectScores, so each rule can be seen alone. The last test builds its queries from plain
 * sentences instead and checks the combined effect.
 */
#include <gtest/gtest.h>

#include "catalog/Query.h"

namespace ostrel::SkillCatalog {
namespace {

// The optional arguments stay unset when left out, so a case can tell a resource without a summary
// or tools from one that has them.
CatalogResource resource(std::string id, std::string type, std::string title,
                         std::optional<std::string> summary = {},
                         std::optional<std::vector<std::string>> tools = {},
                         std::optional<std::string> sourceName = {}) {
    CatalogResource r{
        .id = std::move(id),
        .type = std::move(type),
        .status = "published",
        .currentVersionId = "v1",
        .versionId = "v1",
        .content = {.title = std::move(title), .summary = std::move(summary), .tools = std::move(tools)},
    };
    // The source carries a second name for the resource, which can differ from the one in the
    // title. The repository is the same for every case because only the name matters to them.
    if (sourceName) {
        r.githubStarsSource = CatalogResource::Source{"acme/skills", *sourceName};
    }
    return r;
}

Query query(std::string text, std::vector<std::string> terms) {
    // Starting from a default query and assigning the fields means the terms are exactly those
    // listed and no flag is on unless a test sets it.
    Query q;
    q.text = std::move(text);
    q.terms = std::move(terms);
    return q;
}

struct ScoreCase {
    const char* what;
    Query query;
    CatalogResource resource;
    std::int64_t score;
};

void expectScores(const std::vector<ScoreCase>& cases) {
    for (const auto& c : cases) {
        // The label is printed on failure, since the table rows share this one assertion.
        EXPECT_EQ(c.query.score(c.resource), c.score) << c.what;
    }
}

Query withNames(std::vector<std::string> names) {
    // The names are copied into the terms before they are moved into their own field; swapping the
    // two steps would leave the terms empty.
    Query q = query("", names);
    q.names = std::move(names);
    return q;
}

Query withAlias(std::string alias) {
    Query q = query("", {alias});
    q.alias = std::move(alias);
    return q;
}

// The name is the part of the title before " · ", or the name from the source, and letter case is
// ignored. A match gives exactly 10000, with no term points on top. When names are given, another
// skill gets 0 even if its title mentions one of them, while a prompt still earns its 12 for the
// term.
TEST(Relevance, ExactNamesEndTheScore) {
    expectScores({
        {"name equals the text, no term matches", query("网页设计助手", {"unrelated"}),
         resource("a", "skill", "网页设计助手 · 帮你做页面"), 10000},
        {"name from the source, compared lower-cased", query("pdf-kit", {}),
         resource("a", "skill", "PDF 工具", {}, {}, "PDF-Kit"), 10000},
        {"an empty text is nobody's name", query("", {"x"}), resource("a", "prompt", " · x"), 12},
        {"name among the names", withNames({"pdf-kit"}), resource("a", "skill", "pdf-kit · 处理 PDF"), 10000},
        {"another skill when names are given", withNames({"pdf-kit"}),
         resource("a", "skill", "pdf-tools · pdf-kit 的替代品"), 0},
        {"a prompt is scored by terms", withNames({"pdf-kit"}),
         resource("a", "prompt", "用 pdf-kit 拆分文件"), 12},
        {"name equals the alias", withAlias("pdf-to-markdown"),
         resource("a", "skill", "PDF-to-Markdown · 转换"), 10000},
        {"the alias is no name filter", withAlias("pdf-to-markdown"),
         resource("a", "skill", "pdf-tools · 转换"), 0},
    });
}

TEST(Relevance, TermsCountOnceWhereTheyAreFoundFirst) {
    auto prioritized = query("pdf", {"pdf"});
    // Prioritising switches off the 45 points for having the whole text in the title; the 12 for
    // the term remain.
    prioritized.prioritize = true;
    // A term earns 12 in the title, else 5 in the summary, else 2 in the tools, and is not counted
    // again further on. In the last case "ppt" is in both summary and tools and adds only 5, so
    // the sum is 12 + 12 + 5 = 29. A term that equals the name adds 30 to its 12.
    expectScores({
        {"text in the title, and the term", query("pdf", {"pdf"}), resource("a", "prompt", "PDF 工具箱"),
         45 + 12},
        {"text in the title while prioritising", prioritized, resource("a", "prompt", "PDF 工具箱"), 12},
        {"text not in the title", query("pdf 合并", {"pdf", "合并"}),
         resource("a", "prompt", "PDF 工具 · 拆分"), 12},
        {"title and summary", query("x", {"pdf"}), resource("a", "prompt", "pdf 工具", "处理 pdf"), 12},
        {"summary only", query("x", {"pdf"}), resource("a", "prompt", "工具", "处理 PDF"), 5},
        {"tools only", query("x", {"pdf"}),
         resource("a", "prompt", "工具", "处理文件", {{"Python", "PDFtk"}}), 2},
        {"tools joined with spaces", query("x", {"python pdftk"}),
         resource("a", "prompt", "工具", {}, {{"Python", "PDFtk"}}), 2},
        {"nowhere", query("x", {"pdf"}), resource("a", "prompt", "工具", "处理文件", {{"python"}}), 0},
        {"term equal to the name", query("x", {"pdf", "kit"}), resource("a", "prompt", "kit · 工具"),
         30 + 12},
        {"several terms add up", query("x", {"ppt", "会议纪要", "模板"}),
         resource("a", "prompt", "会议纪要模板", "导出 PPT", {{"ppt"}}), 12 + 12 + 5},
    });
}

// The 36 points need the combined term in the query and both "流程" and "html" somewhere in title
// and summary. The words need not be adjacent, and the term itself is not found in these
// resources, so no 12 is added. With the plain term "流程图" the last case gets just its 12.
TEST(Relevance, HtmlFlowchartBonus) {
    expectScores({
        {"flowchart and html in title and summary", query("x", {"流程图 HTML"}),
         resource("a", "prompt", "画业务流程图", "输出 HTML 页面"), 36},
        {"across the join of title and summary", query("x", {"流程图 HTML"}),
         resource("a", "prompt", "梳理流程", "html"), 36},
        {"the term in any letter case", query("x", {"流程图 html"}), resource("a", "prompt", "流程 html"),
         36},
        {"no html", query("x", {"流程图 HTML"}), resource("a", "prompt", "画流程图", "输出 SVG"), 0},
        {"no term", query("x", {"流程图"}), resource("a", "prompt", "画流程图", "输出 HTML"), 12},
    });
}

TEST(Relevance, InterviewAnalysis) {
    Query interview = query("整理用户反馈", {"整理"});
    interview.interview = true;
    // Copied after the interview flag is set, so both variants below inherit it and differ from
    // the base in one field each.
    Query prioritizing = interview;
    prioritizing.prioritize = true;
    Query podcast = interview;
    podcast.text = "播客用户反馈";

    // Without an interview subject the result is 0, even though "整理" matches. A subject such as
    // "工单" opens the way but adds nothing itself, so that case keeps the term's 12. Interview
    // words add 6 each, priority words 9 more each when prioritising: 24 + 63 = 87. An off-topic
    // title costs 30 unless the request names the topic, and the score may go below zero: 6 − 30 =
    // −24.
    expectScores({
        {"no interview subject in title or summary", interview,
         resource("a", "prompt", "整理 整理 整理", "整理资料的工具", {{"整理"}}), 0},
        {"a subject in the summary", interview, resource("a", "prompt", "整理工具", "处理工单"), 12},
        {"each interview word once", interview,
         resource("a", "prompt", "访谈归纳", "反馈证据，反馈影响，产品洞察与优先级"), 6 * 8},
        {"priority words when prioritising", prioritizing,
         resource("a", "prompt", "反馈排序", "按频次、影响和用户分组取舍，找机会，定优先级，附证据"),
         6 * 4 + 9 * 7}, // 反馈 证据 优先级 影响, then all seven priority words
        {"an off-topic title", interview, resource("a", "prompt", "品牌访谈"), 6 - 30},
        {"an off-topic summary is no penalty", interview, resource("a", "prompt", "访谈", "品牌"), 6},
        {"the request asks for it", podcast, resource("a", "prompt", "播客访谈"), 6},
    });
}

TEST(Relevance, WebDesign) {
    Query web = query("做 网页展示产品", {"网页", "frontend design"});
    web.webDesign = true;
    // Only the text changes in these copies. It decides whether a penalty is waived, while the
    // terms keep earning the same points.
    Query screenshot = web;
    screenshot.text = "按截图还原网页";
    Query reviewing = web;
    reviewing.text = "网页评审";

    // The 28 points come from finding "frontend" and "design" as separate words: the term has a
    // space and the title a hyphen, so the term itself does not match. The request may excuse a
    // penalty with a different word of the same kind, as "评审" does for "检查". Both penalties can
    // apply together: 12 − 27 − 13 = −28.
    expectScores({
        {"a frontend design name", web, resource("a", "skill", "frontend-design · 设计网页"), 12 + 28},
        {"the words in any order", web, resource("a", "skill", "design-for-frontend · 页面"), 28},
        {"an unasked review", web, resource("a", "skill", "网页审查"), 12 - 27},
        {"an unasked review in English", web, resource("a", "skill", "Web Review 网页"), 12 - 27},
        {"a review the request asks for", reviewing, resource("a", "skill", "网页检查"), 12},
        {"an unasked import", web, resource("a", "skill", "网页截图转代码"), 12 - 13},
        {"an import the request asks for", screenshot, resource("a", "skill", "设计图转网页"), 12},
        {"both penalties", web, resource("a", "skill", "导入网页并审查"), 12 - 27 - 13},
    });
}

// With both flags on, the interview check runs first and can end the score at 0, so the 28 points
// are not reached. Once "访谈" is in the title, its 6 and the 28 add up to 34.
TEST(Relevance, InterviewBeforeWebDesign) {
    Query both = query("根据用户访谈做网站", {"frontend design"});
    both.interview = true;
    both.webDesign = true;
    expectScores({
        {"no interview subject ends it before the web-design bonus", both,
         resource("a", "skill", "frontend-design · 网页"), 0},
        {"both apply", both, resource("a", "skill", "frontend-design · 访谈"), 6 + 28},
    });
}

TEST(Relevance, UnderstoodRequestsPreferTheRightResources) {
    // Only the order of the two scores is checked, so the weights may change as long as the design
    // skill stays ahead of the review skill.
    const Query web("做一个网页展示产品", false);
    EXPECT_GT(web.score(resource("fd", "skill", "frontend-design · 网页与前端设计")),
              web.score(resource("wr", "skill", "web-review · 网页设计审查")));

    // The skill name has to be recognised inside the sentence. The other skill then gets 0,
    // although its title also contains "markdown".
    const Query install("安装 pdf-to-markdown 到本机", false);
    EXPECT_EQ(install.score(resource("p", "skill", "pdf-to-markdown · 转换")), 10000);
    EXPECT_EQ(install.score(resource("q", "skill", "pdf-tools · 转换 markdown")), 0);
}

} // namespace
} // namespace ostrel::SkillCatalog
