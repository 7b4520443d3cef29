// Understanding typed requests and ranking a full search's worth of catalogue results (three searches of
// 24 resources each).
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "catalog/Query.h"
#include "catalog/Ranking.h"

namespace {

using ostrel::CatalogResource;
using ostrel::SkillCatalog::Query;
using ostrel::SkillCatalog::Ranking;

// Mixed Chinese and English, with and without a host name, some naming an entry below exactly. The
// benchmarks walk through them in a circle, so the reported time is a mean over differing
// requests.
const std::array<const char*, 20> requests = {
    "帮我找一个做 PPT 的 skill",
    "安装 pdf-to-markdown 到本机",
    "Claude Code 用的网页设计工具",
    "install pdf",
    "pdf to markdown",
    "codex 上用的 excel 工具",
    "客户访谈整理，按优先级排序",
    "整理会议纪要",
    "做一个网页展示产品",
    "用 mermaid 画流程图，输出 html",
    "把视频字幕翻译成英文",
    "帮我润色文案，语气更专业",
    "有没有能把电子表格做成图表的工具",
    "推荐一个写周报的提示词",
    "请帮我安装 frontend-design skill！",
    "Generate release notes from git log",
    "把路演稿改成十页幻灯片",
    "整理用户反馈，找出下个版本先做什么",
    "落地页设计，参考已有网页截图",
    "适合 codex 的代码审查 skill",
};

// The name gives the id and, joined with the purpose, the title; the summary is passed on
// unchanged.
struct Entry {
    const char* name;
    const char* purpose;
    const char* summary;
};

// Realistic catalogue entries; each appears as a Skill with a source, a Skill without and a prompt.
const std::array<Entry, 24> entries = {{
    {"pptx-builder", "把大纲生成演示文稿", "根据 Markdown 大纲生成 PPT 幻灯片，自动排版和配色"},
    {"pdf-to-markdown", "PDF 转 Markdown", "保留标题层级、表格和图片，把 PDF 文件转成 Markdown"},
    {"pdf-tools", "合并、拆分和压缩 PDF", "常用 PDF 处理：合并、拆分、压缩、加水印"},
    {"frontend-design", "网页与前端设计", "为产品展示页和落地页生成有设计感的前端页面"},
    {"web-review", "网页设计审查", "检查网页的可访问性、排版与响应式问题"},
    {"screenshot-to-code", "截图还原网页", "把设计图或网页截图导入并还原为 HTML 和 CSS"},
    {"meeting-minutes", "整理会议纪要", "从开会录音或会议记录整理出决议、待办和负责人"},
    {"excel-analyst", "Excel 数据分析", "读取 xlsx 电子表格，做透视、图表和异常检测"},
    {"subtitle-translator", "视频字幕翻译", "翻译 SRT 字幕并保持时间轴，支持中英双语"},
    {"mermaid-flow", "画流程图", "用 Mermaid 画业务流程图，可导出 HTML 页面"},
    {"copy-polisher", "文章润色", "润色文案，统一语气，修正语病与标点"},
    {"interview-insights", "用户访谈归纳", "从客户访谈记录中归纳洞察、证据和影响，按优先级排序"},
    {"feedback-triage", "用户反馈分拣", "把工单和问卷反馈按频次、影响和用户分组整理，找出产品机会"},
    {"brand-interview", "品牌访谈提纲", "为品牌播客准备访谈提纲和追问"},
    {"weekly-report", "周报写作", "根据本周提交记录和待办生成周报"},
    {"release-notes", "生成发布说明", "Generate release notes from git log and pull requests"},
    {"code-review", "代码审查", "review 代码改动，指出风险和可维护性问题"},
    {"sql-helper", "SQL 查询助手", "根据表结构写 SQL 查询并解释执行计划"},
    {"resume-polish", "简历改写", "改写文案，突出成果和数据"},
    {"pitch-deck", "路演稿", "把商业计划整理成路演稿和演示稿"},
    {"chart-maker", "电子表格做图表", "把 Excel 数据做成柱状图、折线图和饼图"},
    {"landing-copy", "落地页文案", "为网站首页和落地页写标题与卖点"},
    {"doc-translator", "文档翻译", "翻译 Word 和 PDF 文档并保留格式"},
    {"prompt-coach", "提示词优化", "把模糊的提示词改写成结构清晰的指令"},
}};

// Builds the list in three blocks of 24, one per kind: indexes 0 to 23 are Skills with a source,
// 24 to 47 Skills without, 48 to 71 prompts. BM_RankSearch cuts the list by these positions, so
// the order of the loops matters.
std::vector<CatalogResource> candidates() {
    std::vector<CatalogResource> list;
    for (std::size_t kind = 0; kind < 3; ++kind) {
        for (const auto& entry : entries) {
            // The kind is added to the id, so one entry yields three distinct ids, such as
            // pdf-tools-0, pdf-tools-1 and pdf-tools-2, and no candidate repeats another.
            CatalogResource r{
                .id = std::string(entry.name) + "-" + std::to_string(kind),
                .type = kind == 2 ? "prompt" : "skill",
                .status = "published",
                .currentVersionId = "ver_2026_01",
                .versionId = "ver_2026_01",
                .securityBadge = CatalogResource::Badge{"clear"},
                .content = {.title = std::string(entry.name) + " · " + entry.purpose,
                            .summary = std::string(entry.summary),
                            .tools = std::vector<std::string>{"Python", "Markdown"}},
            };
            if (kind == 0) {
                r.githubStarsSource = CatalogResource::Source{"acme/skills", entry.name};
            }
            list.push_back(std::move(r));
        }
    }
    return list; // 72 candidates
}

void BM_BuildQuery(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        // The counter lives outside the loop and wraps at 20, so iteration 20 takes the first
        // request again.
        Query query(requests[i++ % requests.size()], false);
        benchmark::DoNotOptimize(query);
    }
    // The two flags together give seconds per query: the value is multiplied by the iterations,
    // divided by the elapsed time and then inverted. 1000 iterations in 2 ms make 500,000 per
    // second, shown as 2 µs.
    state.counters["per_query"] =
        benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildQuery);

void BM_ScoreCandidates(benchmark::State& state) {
    const auto list = candidates();
    // All queries are built before the timed loop, so only scoring is measured; BM_BuildQuery
    // covers the building.
    std::vector<Query> queries;
    for (const char* request : requests) {
        queries.emplace_back(request, false);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        const Query& query = queries[i++ % queries.size()];
        // Summing the scores and handing the total to DoNotOptimize gives every score a use, so
        // the compiler can't drop the calls.
        std::int64_t total = 0;
        for (const auto& candidate : list) {
            total += query.score(candidate);
        }
        benchmark::DoNotOptimize(total);
    }
    // The same inversion with 72 candidates per iteration: 1000 iterations in 72 ms are a million
    // scores per second, shown as 1 µs each.
    state.counters["per_candidate"] =
        benchmark::Counter(static_cast<double>(list.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScoreCandidates);

// One whole search as the client runs it: understand the request, merge three lists of 24, take the top.
void BM_RankSearch(benchmark::State& state) {
    const auto list = candidates();
    // A view without a copy; the list must stay alive and unchanged as long as the slices are in
    // use.
    const std::span<const CatalogResource> all(list);
    std::size_t i = 0;
    for (auto _ : state) {
        // A new Ranking in each iteration keeps results of the previous request out of this one,
        // and puts the building of the query inside the measured time.
        Ranking ranking(Query(requests[i++ % requests.size()], false));
        for (std::size_t search = 0; search < 3; ++search) {
            // Search 0 gets indexes 0 to 23, search 1 gets 24 to 47 and search 2 gets 48 to 71.
            // The 24 has to match the number of entries: with fewer, the last subspan would reach
            // past the list, which is undefined behaviour; with more, some candidates would be
            // left out.
            ranking.merge(search, all.subspan(search * 24, 24));
        }
        auto top = ranking.top();
        benchmark::DoNotOptimize(top);
    }
    state.counters["per_query"] =
        benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // Spreads the whole search over its candidates, including the query and top(), so it isn't
    // comparable with the pure scoring time above. An iteration of 144 µs gives 2 µs here and 144
    // µs for per_query.
    state.counters["per_candidate"] =
        benchmark::Counter(static_cast<double>(list.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RankSearch);

} // namespace

BENCHMARK_MAIN();
