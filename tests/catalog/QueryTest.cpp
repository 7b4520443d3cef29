/*
 * Checks how a typed request is turned into a Query: cleaned text, names, an alias, topic flags, a
 * host, and the terms and searches derived from them. Two large tables feed expectQuery, which
 * compares the fixed fields, then the lists, then rules that must hold for whatever request is
 * given. Separate tests cover the ranking of search words, the recognition of direct install
 * requests, and use from several threads. The rows write their values in member order, so
 * reordering QueryCase changes what they mean.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "base/Text.h"
#include "catalog/Query.h"

namespace ostrel::SkillCatalog {
namespace {

using Strings = std::vector<std::string>;

// Token order and segmentation of Chinese vary between word tokenizers, so the lists are checked by what
// the rules fix: their fixed beginnings and ends, and entries that must or must not be there.
struct QueryCase {
    const char* input;
    // Passed as the second constructor argument. It does not set prioritize by itself: "整理会议纪要"
    // with true still expects false, because interview is false there.
    bool priority;
    // The request after cleaning: lower case, spaces collapsed, and the host and filler words
    // taken out. It may be empty.
    std::string text;
    Strings names;
    // The words of a short all-ASCII request joined by hyphens: "pdf to markdown" gives
    // pdf-to-markdown.
    std::optional<std::string> alias;
    bool webDesign;
    bool interview;
    // True only in rows where interview is true as well, either because priority was passed or
    // because the request itself speaks of 优先级.
    bool prioritize;
    // An identifier rather than the typed words: both "Claude Code" and "claudecode" give
    // claudeCode.
    std::optional<std::string> host;
    Strings termsStart;
    // Not looked at when listsExact is true, so a row with exact lists must put all its terms in
    // termsStart.
    Strings termsEnd;
    Strings searchesStart;
    bool listsExact;           // termsStart and searchesStart are the whole lists
    // The defaults on this and the next member let a row stop after listsExact.
    Strings termsInclude = {}; // somewhere in terms
    Strings termsExclude = {};
};

// Two-character words that carry no topic. They would pass the length and substring checks at the
// end of expectQuery, so only a lookup in this set notices one that slipped into the terms.
const std::set<std::string> tokenStopList = {"可以", "如何", "怎么", "需要", "支持", "帮忙", "一个", "生成",
                                             "制作", "转成", "看到", "能够", "直接", "给出", "本机", "关于"};

// A plain function shared by both tables. A failing ASSERT inside it leaves only the current
// request, and the caller's loop continues with the next row.
void expectQuery(const QueryCase& c) {
    SCOPED_TRACE(c.input);
    const Query q(c.input, c.priority);
    EXPECT_EQ(q.text, c.text);
    EXPECT_EQ(q.names, c.names);
    EXPECT_EQ(q.alias, c.alias);
    EXPECT_EQ(q.webDesign, c.webDesign);
    EXPECT_EQ(q.interview, c.interview);
    EXPECT_EQ(q.prioritize, c.prioritize);
    EXPECT_EQ(q.host, c.host);

    if (c.listsExact) {
        EXPECT_EQ(q.terms, c.termsStart);
        EXPECT_EQ(q.searches, c.searchesStart);
    } else {
        // Must come before the iterator arithmetic below, which would run past the list if it were
        // too short. Adding both sizes also keeps the beginning and the end from overlapping: with
        // 网页设计 at the start and "frontend design" at the end, at least two terms are needed.
        ASSERT_GE(q.terms.size(), c.termsStart.size() + c.termsEnd.size());
        EXPECT_EQ(Strings(q.terms.begin(), q.terms.begin() + c.termsStart.size()), c.termsStart);
        // Fixed expansions such as "frontend design" and "流程图 HTML" are expected after all the
        // words taken from the text.
        EXPECT_EQ(Strings(q.terms.end() - c.termsEnd.size(), q.terms.end()), c.termsEnd);
        // Searches have no fixed end to compare, because the last places can go to words whose
        // segmentation varies.
        ASSERT_GE(q.searches.size(), c.searchesStart.size());
        EXPECT_EQ(Strings(q.searches.begin(), q.searches.begin() + c.searchesStart.size()), c.searchesStart);
    }
    for (const auto& term : c.termsInclude) {
        EXPECT_NE(std::ranges::find(q.terms, term), q.terms.end()) << term;
    }
    for (const auto& term : c.termsExclude) {
        EXPECT_EQ(std::ranges::find(q.terms, term), q.terms.end()) << term;
    }

    // What holds for every request: terms and searches are unique and non-empty, at most three searches,
    // and every term that is no name, alias or fixed word is a word of the text of two or more characters.
    EXPECT_EQ(std::set<std::string>(q.terms.begin(), q.terms.end()).size(), q.terms.size());
    // A set drops duplicates, so equal sizes mean that no search is repeated, even where the text
    // and a topic word could coincide.
    EXPECT_EQ(std::set<std::string>(q.searches.begin(), q.searches.end()).size(), q.searches.size());
    EXPECT_LE(q.searches.size(), 3u);
    EXPECT_EQ(std::ranges::count(q.terms, ""), 0);
    EXPECT_EQ(std::ranges::count(q.searches, ""), 0);
    // Words that can appear in the terms without being in the text. For "claudecode 的幻灯片" the term
    // is ppt, though the text says 幻灯片. A new topic word or expansion has to be added here, or the
    // substring check below will reject it.
    const std::set<std::string> fixed = {
        "ppt",  "会议纪要", "excel", "网页设计",        "字幕",       "流程图", "pdf",
        "润色", "访谈",     "反馈",  "frontend design", "流程图 HTML"};
    for (const auto& term : q.terms) {
        // The alias has to be exempt too: "pdf to markdown codex" gives pdf-to-markdown-codex,
        // which is not found in the text "pdf to markdown".
        if (fixed.contains(term) || std::ranges::find(q.names, term) != q.names.end() || q.alias == term) {
            continue;
        }
        EXPECT_NE(q.text.find(term), std::string::npos) << term;
        // Counts characters, not bytes. A single Chinese character takes three bytes in UTF-8, so
        // a test on size() would let one through.
        EXPECT_GE(text::characterCount(term), 2u) << term;
        EXPECT_FALSE(tokenStopList.contains(term)) << term;
    }
}

// Covers what counts as a name. A word with a hyphen or underscore does, if it contains a letter;
// a plain word does only after a phrase such as install or 叫做. Hence "install pdf" names pdf,
// while "pdf to markdown" names nothing.
TEST(QueryUnderstanding, NamesAliasesAndInstallRequests) {
    // Terms put names and alias first, then topic words, then pieces of at least two characters:
    // pdf-to-markdown adds pdf, to and markdown, while a-1 adds nothing because a and 1 are too
    // short. Searches stop at three, so d-4 is a term but is not searched. In the six-word row the
    // longer markdown is searched before convert. The last two rows end with no text and no
    // searches at all, so code using a Query must cope with empty lists.
    const QueryCase cases[] = {
        {"安装 pdf-to-markdown 到本机",
         false,
         "pdf-to-markdown",
         {"pdf-to-markdown"},
         std::nullopt,
         false,
         false,
         false,
         std::nullopt,
         {"pdf-to-markdown", "pdf", "to", "markdown"},
         {},
         {"pdf-to-markdown"},
         true},
        // The install phrase adds a plain word as a name; the all-ASCII request also gives an alias.
        {"install pdf",
         false,
         "install pdf",
         {"pdf"},
         "install-pdf",
         false,
         false,
         false,
         std::nullopt,
         {"pdf", "install-pdf", "install"},
         {},
         {"pdf"},
         true},
        {"pdf to markdown",
         false,
         "pdf to markdown",
         {},
         "pdf-to-markdown",
         false,
         false,
         false,
         std::nullopt,
         {"pdf-to-markdown", "pdf", "to", "markdown"},
         {},
         {"pdf-to-markdown", "pdf to markdown", "pdf"},
         true},
        {"PDF  To\u3000Markdown",
         false,
         "pdf to markdown",
         {},
         "pdf-to-markdown",
         false,
         false,
         false,
         std::nullopt,
         {"pdf-to-markdown", "pdf", "to", "markdown"},
         {},
         {"pdf-to-markdown", "pdf to markdown", "pdf"},
         true},
        // Six words get no alias; one word gets none either.
        {"convert pdf to markdown with tables",
         false,
         "convert pdf to markdown with tables",
         {},
         std::nullopt,
         false,
         false,
         false,
         std::nullopt,
         {"pdf", "convert", "to", "markdown", "with", "tables"},
         {},
         {"convert pdf to markdown with tables", "pdf", "markdown"},
         true},
        {"markdown",
         false,
         "markdown",
         {},
         std::nullopt,
         false,
         false,
         false,
         std::nullopt,
         {"markdown"},
         {},
         {"markdown"},
         true},
        // A match without a letter is no name.
        {"2024-05 报告",
         false,
         "2024-05 报告",
         {},
         std::nullopt,
         false,
         false,
         false,
         std::nullopt,
         {"2024", "05"},
         {},
         {"2024-05 报告", "2024"},
         false},
        // Names alone are searched, even when topics are named too; repeats stay in names only.
        {"pdf-kit 的 ppt 和 excel",
         false,
         "pdf-kit 的 ppt 和 excel",
         {"pdf-kit"},
         std::nullopt,
         false,
         false,
         false,
         std::nullopt,
         {"pdf-kit", "ppt", "excel", "pdf", "kit"},
         {},
         {"pdf-kit"},
         true},
        {"pdf-kit 或 pdf-kit",
         false,
         "pdf-kit 或 pdf-kit",
         {"pdf-kit", "pdf-kit"},
         std::nullopt,
         false,
         false,
         false,
         std::nullopt,
         {"pdf-kit", "pdf", "kit"},
         {},
         {"pdf-kit"},
         true},
        {"a-1 b-2 c-3 d-4",
         false,
         "a-1 b-2 c-3 d-4",
         {"a-1", "b-2", "c-3", "d-4"},
         std::nullopt,
         false,
         false,
         false,
         std::nullopt,
         {"a-1", "b-2", "c-3", "d-4"},
         {},
         {"a-1", "b-2", "c-3"},
         true},
        {"请帮我安装 some_tool skill！",
         false,
         "some_tool",
         {"some_tool"},
         std::nullopt,
         false,
         false,
         false,
         std::nullopt,
         {"some_tool"},
         {},
         {"some_tool"},
         true},
        {"名为 notes2md 的",
         false,
         "名为 notes2md 的",
         {},
         std::nullopt,
         false,
         false,
         false,
         std::nullopt,
         {},
         {},
         {"名为 notes2md 的", "notes2md"},
         false,
         {"notes2md"}},
        {"叫做 notes2md。",
         false,
         "叫做 notes2md",
         {"notes2md"},
         std::nullopt,
         false,
         false,
         false,
         std::nullopt,
         {"notes2md"},
         {},
         {"notes2md"},
         false},
        // A stop word alone leaves no text; the alias still gives a search.
        {"codex skills",
         false,
         "",
         {},
         "codex-skills",
         false,
         false,
         false,
         "codex",
         {"codex-skills"},
         {},
         {"codex-skills"},
         true},
        // The alias is the whole request, the named tool included: the tool leaves the text only.
        {"pdf to markdown codex",
         false,
         "pdf to markdown",
         {},
         "pdf-to-markdown-codex",
         false,
         false,
         false,
         "codex",
         {"pdf-to-markdown-codex", "pdf", "to", "markdown"},
         {},
         {"pdf-to-markdown-codex", "pdf to markdown", "pdf"},
         true},
        {"推荐一个 skill", false, "", {}, std::nullopt, false, false, false, std::nullopt, {}, {}, {}, true},
        {"有没有提示词？", false, "", {}, std::nullopt, false, false, false, std::nullopt, {}, {}, {}, true},
    };
    // The input text is the trace label in expectQuery, so a failure names the request that caused
    // it.
    for (const auto& c : cases) {
        expectQuery(c);
    }
}

// Covers the words that set a host or a topic and the flags that change the searches. Host names
// leave the text but leave their neighbours behind, which is why "Claude Code 的 PPT" becomes "的
// ppt".
TEST(QueryUnderstanding, HostsTopicsAndIntents) {
    // An expansion goes first in the searches: web design adds "frontend design", an interview
    // request adds 访谈 and 反馈, and a flowchart together with html adds "流程图 HTML". Only one
    // applies. Web design wins over the others, so "根据用户访谈做网站" sets both flags but must not
    // contain 反馈. Mentioning 访谈 is not enough for the interview flag: "客户访谈提纲" leaves it false,
    // and passing priority does not change that.
    const QueryCase cases[] = {
        {"帮我找一个做 PPT 的 skill",
         false,
         "做 ppt 的",
         {},
         std::nullopt,
         false,
         false,
         false,
         std::nullopt,
         {"ppt"},
         {},
         {"做 ppt 的", "ppt"},
         true},
        {"Claude Code 用的网页设计工具",
         false,
         "用的网页设计",
         {},
         std::nullopt,
         true,
         false,
         false,
         "claudeCode",
         {"网页设计"},
         {"frontend design"},
         {"frontend design", "用的网页设计", "网页设计"},
         false},
        {"Claude Code 的 PPT",
         false,
         "的 ppt",
         {},
         std::nullopt,
         false,
         false,
         false,
         "claudeCode",
         {"ppt"},
         {},
         {"的 ppt", "ppt"},
         true},
        {"claudecode 的幻灯片",
         false,
         "的幻灯片",
         {},
         std::nullopt,
         false,
         false,
         false,
         "claudeCode",
         {"ppt"},
         {},
         {"的幻灯片", "ppt"},
         false},
        {"codex 上用的 excel 工具",
         false,
         "上用的 excel",
         {},
         std::nullopt,
         false,
         false,
         false,
         "codex",
         {"excel"},
         {},
         {"上用的 excel", "excel"},
         false},
        // Claude Code wins over Codex when both are named.
        {"codex 和 claude code 都能用的 pdf",
         false,
         "和 都能用的 pdf",
         {},
         std::nullopt,
         false,
         false,
         false,
         "claudeCode",
         {"pdf"},
         {},
         {"和 都能用的 pdf", "pdf"},
         false},
        {"客户访谈整理，按优先级排序",
         false,
         "客户访谈整理，按优先级排序",
         {},
         std::nullopt,
         false,
         true,
         true,
         std::nullopt,
         {},
         {},
         {"访谈", "反馈", "客户访谈整理，按优先级排序"},
         false,
         {"访谈", "反馈"}},
        {"整理用户反馈",
         false,
         "整理用户反馈",
         {},
         std::nullopt,
         false,
         true,
         false,
         std::nullopt,
         {},
         {},
         {"访谈", "反馈", "整理用户反馈"},
         false,
         {"访谈", "反馈"}},
        {"整理用户反馈",
         true,
         "整理用户反馈",
         {},
         std::nullopt,
         false,
         true,
         true,
         std::nullopt,
         {},
         {},
         {"访谈", "反馈", "整理用户反馈"},
         false},
        {"客户访谈提纲",
         false,
         "客户访谈提纲",
         {},
         std::nullopt,
         false,
         false,
         false,
         std::nullopt,
         {},
         {},
         {"客户访谈提纲"},
         false,
         {},
         {"反馈"}},
        {"客户访谈提纲，优先整理",
         true,
         "客户访谈提纲，优先整理",
         {},
         std::nullopt,
         false,
         false,
         false,
         std::nullopt,
         {},
         {},
         {"客户访谈提纲，优先整理"},
         false,
         {},
         {"反馈"}},
        {"整理会议纪要",
         true,
         "整理会议纪要",
         {},
         std::nullopt,
         false,
         false,
         false,
         std::nullopt,
         {"会议纪要"},
         {},
         {"整理会议纪要", "会议纪要"},
         false},
        {"做一个网页展示产品",
         false,
         "做 网页展示产品",
         {},
         std::nullopt,
         true,
         false,
         false,
         std::nullopt,
         {},
         {"frontend design"},
         {"frontend design", "做 网页展示产品"},
         false},
        {"产品落地页设计",
         false,
         "产品落地页设计",
         {},
         std::nullopt,
         true,
         false,
         false,
         std::nullopt,
         {"网页设计"},
         {"frontend design"},
         {"frontend design", "产品落地页设计", "网页设计"},
         false},
        // Web design wins over an HTML flowchart.
        {"做一个网页，画流程图 html",
         false,
         "做 网页，画流程图 html",
         {},
         std::nullopt,
         true,
         false,
         false,
         std::nullopt,
         {"流程图"},
         {"frontend design"},
         {"frontend design", "做 网页，画流程图 html", "流程图"},
         false,
         {},
         {"流程图 HTML"}},
        {"用 mermaid 画流程图，输出 html",
         false,
         "用 mermaid 画流程图，输出 html",
         {},
         std::nullopt,
         false,
         false,
         false,
         std::nullopt,
         {"流程图"},
         {"流程图 HTML"},
         {"流程图 HTML", "用 mermaid 画流程图，输出 html", "流程图"},
         false,
         {"mermaid", "html"}},
        {"用 mermaid 画流程图",
         false,
         "用 mermaid 画流程图",
         {},
         std::nullopt,
         false,
         false,
         false,
         std::nullopt,
         {"流程图"},
         {},
         {"用 mermaid 画流程图", "流程图"},
         false,
         {"mermaid"},
         {"流程图 HTML"}},
        {"视频字幕翻译成英文，再润色文案",
         false,
         "视频字幕翻译成英文，再润色文案",
         {},
         std::nullopt,
         false,
         false,
         false,
         std::nullopt,
         {"字幕", "润色"},
         {},
         {"视频字幕翻译成英文，再润色文案", "字幕", "润色"},
         false},
        // Interview and web design together: both flags, the web-design expansion.
        {"根据用户访谈做网站",
         false,
         "根据用户访谈做网站",
         {},
         std::nullopt,
         true,
         true,
         false,
         std::nullopt,
         {},
         {"frontend design"},
         {"frontend design", "根据用户访谈做网站"},
         false,
         {},
         {"反馈"}},
    };
    // "整理用户反馈" appears twice and both rows have the same trace label; they differ in the priority
    // passed in and therefore in the expected prioritize.
    for (const auto& c : cases) {
        expectQuery(c);
    }
}

TEST(QueryUnderstanding, SearchesPreferLongerWordsOfTheText) {
    // With no name, alias or expansion, the words follow the text and the labels, longest first, words of
    // equal length in reading order.
    const Query q("convert my slides into markdown now", false);
    // The whole text comes first, then markdown with 8 characters and convert with 7. The next in
    // line, slides with 6, is cut off by the limit of three.
    EXPECT_EQ(q.searches, (Strings{"convert my slides into markdown now", "markdown", "convert"}));
    const Query few("ppt 模板", false);
    // Only the first two entries are compared, since what may follow depends on how 模板 is
    // segmented. The topic word ppt comes right after the full text.
    EXPECT_EQ(few.searches[0], "ppt 模板");
    EXPECT_EQ(few.searches[1], "ppt");
}

// A direct install request must match as a whole: optional polite words, an install verb, one
// name, then at most skill, 到本机 and closing punctuation. Anything further, such as a second name
// or "，谢谢", gives no result, so a request that says more is not treated as a bare install command.
TEST(QueryUnderstanding, RecognisesDirectInstallRequests) {
    // The result is in lower case: PDF-Tools gives pdf-tools. A space must separate install from
    // the name, so "installpdf-kit" does not match. Digits alone are accepted here, as in 2024-05,
    // although a Query for "2024-05 报告" lists no name.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"安装 pdf-to-markdown 到本机", "pdf-to-markdown"},
        {"请帮我安装 some_tool skill！", "some_tool"},
        {"请你帮我安装 some_tool", std::nullopt}, // only one of 你, 帮我, 给我
        {"install pdf", std::nullopt},            // the name needs a hyphen or underscore
        {"Install Skill PDF-Tools", "pdf-tools"},
        {"  麻烦给我直接安装 a-b。 ", "a-b"},
        {"下载并安装 my_skill 到本机", "my_skill"},
        {"install   frontend-design skill!", "frontend-design"},
        {"安装 pdf-to-markdown 和 pdf-kit", std::nullopt},
        {"安装 pdf-to-markdown 到本机，谢谢", std::nullopt},
        {"installpdf-kit", std::nullopt},
        {"帮我找 pdf-kit", std::nullopt},
        {"安装 2024-05", "2024-05"},
    };
    for (const auto& [input, expected] : cases) {
        // Both sides are compared as optionals, so a row with std::nullopt requires that no name
        // at all is returned, not an empty one.
        EXPECT_EQ(Query::installationName(input), expected) << input;
    }
}

TEST(QueryUnderstanding, ThreadsUnderstandRequestsIndependently) {
    // The catalogue client understands requests on worker threads while the finder does on the main one.
    const char* requests[] = {"整理会议纪要，输出 ppt", "Claude Code 用的网页设计工具",
                              "安装 pdf-to-markdown 到本机", "客户访谈整理，按优先级排序"};
    // Worked out on this thread before the others start, as the reference. Afterwards the workers
    // only read it, so it needs no lock.
    std::vector<Query> expected;
    for (const char* request : requests) {
        expected.emplace_back(request, false);
    }
    // One counter per thread, each written by its own thread only, which makes a lock unnecessary.
    // The elements are ints because a std::vector<bool> packs its values into shared bits, where
    // neighbouring writes would collide.
    std::vector<int> mismatches(4, 0);
    {
        // The inner block matters: std::jthread joins in its destructor, so all the workers have
        // finished when the block closes and the counters can be read. The counters and the
        // reference results are declared outside it and therefore outlive the threads.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t) {
            // The index t is captured by value because the loop goes on changing it; by reference,
            // a thread could read a later value and write to another thread's counter.
            threads.emplace_back([&, t] {
                // With 50 rounds of four requests each thread builds 200 queries, 800 in all, so
                // that constructions overlap in time.
                for (int round = 0; round < 50; ++round) {
                    for (std::size_t i = 0; i < std::size(requests); ++i) {
                        // Counts a mismatch instead of checking on the spot, so the comparison
                        // with gtest happens once, on the main thread. Query's equality covers the
                        // whole result.
                        mismatches[t] += Query(requests[i], false) == expected[i] ? 0 : 1;
                    }
                }
            });
        }
    }
    // Comparing the whole vector shows which of the four threads saw a difference, and how often.
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

} // namespace
} // namespace ostrel::SkillCatalog
