// The relevance of one catalogue resource to an understood request: exact names first, then the request's
// words in the title, summary and tools, then hand-tuned bonuses and penalties for the intents.
#include <algorithm>
#include <array>

#include "base/Text.h"
#include "catalog/Query.h"

namespace ostrel::SkillCatalog {
namespace {

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

template <std::size_t N>
bool containsAny(std::string_view haystack, const std::array<std::string_view, N>& needles) {
    return std::ranges::any_of(needles, [&](std::string_view needle) { return contains(haystack, needle); });
}

template <std::size_t N>
std::int64_t countContained(std::string_view haystack, const std::array<std::string_view, N>& needles) {
    // Counts how many of the needles occur, not how often: a word repeated five times still adds
    // one.
    return std::ranges::count_if(needles,
                                 [&](std::string_view needle) { return contains(haystack, needle); });
}

// Returned by itself instead of being added to a sum. The weights below are added, except the last
// three without `frontendDesignName`, which are subtracted.
constexpr std::int64_t exactName = 10000;
constexpr std::int64_t wholeTextInTitle = 45;
constexpr std::int64_t termIsName = 30;
constexpr std::int64_t termInTitle = 12;
constexpr std::int64_t termInSummary = 5;
constexpr std::int64_t termInTools = 2;
constexpr std::int64_t htmlFlowchart = 36;
constexpr std::int64_t interviewWord = 6;
constexpr std::int64_t priorityWord = 9;
constexpr std::int64_t offTopicInterview = 30;
constexpr std::int64_t frontendDesignName = 28;
constexpr std::int64_t unaskedReview = 27;
constexpr std::int64_t unaskedImport = 13;

constexpr std::string_view flowchartExpansion = "流程图 HTML";

// Its only cased letters are ASCII, and no other character lower-cases to an ASCII letter that matters
// here, so an ASCII case-insensitive comparison equals comparing the lower-cased texts.
bool isFlowchartExpansion(std::string_view term) {
    return text::equalsIgnoringAsciiCase(term, flowchartExpansion);
}

// An interview request needs at least one of these in the title or summary; otherwise the resource
// scores 0.
constexpr std::array<std::string_view, 4> interviewSubjects = {"访谈", "问卷", "工单", "反馈"};
constexpr std::array<std::string_view, 8> interviewBonuses = {"访谈",   "反馈", "证据", "归纳",
                                                              "优先级", "产品", "影响", "洞察"};
// "优先级", "影响" and "证据" are also in the list above, so for a prioritising request each of them adds
// 6 + 9 = 15.
constexpr std::array<std::string_view, 7> priorityBonuses = {"优先级",   "频次", "影响", "证据",
                                                             "用户分组", "取舍", "机会"};
constexpr std::array<std::string_view, 3> offTopicInterviews = {"品牌", "提纲", "播客"};
constexpr std::array<std::string_view, 4> reviewWords = {"审查", "检查", "评审", "review"};
constexpr std::array<std::string_view, 4> importTitles = {"导入", "已有网页", "截图", "设计图"};
constexpr std::array<std::string_view, 4> importRequests = {"导入", "还原", "截图", "设计图"};

// Missing tools give an empty string, in which no non-empty term is found.
std::string joinedTools(const std::optional<std::vector<std::string>>& tools) {
    std::string out;
    for (const auto& tool : tools.value_or(std::vector<std::string>{})) {
        if (!out.empty()) {
            out += ' ';
        }
        out += tool;
    }
    return out;
}

} // namespace

std::int64_t Query::score(const CatalogResource& resource) const {
    const std::string name = text::lowercased(resource.name());
    // An empty request text says nothing about a resource, so it never counts as its exact name.
    if (!text.empty() && name == text) {
        return exactName;
    }
    if (std::ranges::find(names, name) != names.end() || (alias && *alias == name)) {
        return exactName;
    }
    // Once exact names were given, a skill with another name is not what was asked for. Resources
    // of other types are still scored by their words.
    if (!names.empty() && resource.type == "skill") {
        return 0;
    }

    const std::string title = text::lowercased(resource.content.title);
    const std::string summary = text::lowercased(resource.content.summary.value_or(""));
    const std::string tools = text::lowercased(joinedTools(resource.content.tools));

    std::int64_t s = 0;
    // A prioritising request gets no bonus for its whole text; its terms and the priority words
    // decide instead.
    if (!prioritize && !text.empty() && contains(title, text)) {
        s = wholeTextInTitle;
    }
    // A term counts in one place only, the title before the summary before the tools, while being
    // the name is added on top. A term that is the name and also in the title gives 30 + 12 = 42.
    for (const auto& term : terms) {
        if (term == name) {
            s += termIsName;
        }
        if (contains(title, term)) {
            s += termInTitle;
        } else if (contains(summary, term)) {
            s += termInSummary;
        } else if (contains(tools, term)) {
            s += termInTools;
        }
    }

    // Title followed directly by summary, as one text; only the flowchart bonus and the interview rules
    // read it.
    const bool flowchart = std::ranges::any_of(terms, isFlowchartExpansion);
    std::string titleAndSummary;
    // Built only when one of its readers will run, which spares the copy for other requests.
    if (flowchart || interview) {
        titleAndSummary = title + summary;
    }

    if (flowchart && contains(titleAndSummary, "流程") && contains(titleAndSummary, "html")) {
        s += htmlFlowchart;
    }

    if (interview) {
        if (!containsAny(titleAndSummary, interviewSubjects)) {
            // Discards the points collected so far, so matching terms cannot rescue a resource
            // that is not about interviews or feedback.
            return 0;
        }
        // "访谈" and "洞察" together add 2 × 6 = 12.
        s += interviewWord * countContained(titleAndSummary, interviewBonuses);
        if (prioritize) {
            s += priorityWord * countContained(titleAndSummary, priorityBonuses);
        }
        // The penalty is skipped when the request itself mentions one of these subjects.
        if (containsAny(title, offTopicInterviews) && !containsAny(text, offTopicInterviews)) {
            s -= offTopicInterview;
        }
    }

    if (webDesign) {
        if (contains(name, "frontend") && contains(name, "design")) {
            s += frontendDesignName;
        }
        // Both penalties can apply to one resource, 27 + 13 = 40 in total, so the result may be
        // negative; Ranking::merge drops anything not above 0.
        if (containsAny(title, reviewWords) && !containsAny(text, reviewWords)) {
            s -= unaskedReview;
        }
        if (containsAny(title, importTitles) && !containsAny(text, importRequests)) {
            s -= unaskedImport;
        }
    }
    return s;
}

} // namespace ostrel::SkillCatalog
