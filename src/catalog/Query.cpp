/*
 * Turns a typed request into the fields that ranking and the service searches use. The constructor
 * lower-cases and trims the input once, and the helpers match against that form, while the tokens
 * come from the text left after stop words are cut. The results are then combined twice: without a
 * limit into the ranking terms, and into a short list of searches. The order matters, since the
 * searches are built from fields set earlier in the same constructor. installationName is a
 * separate, stricter reading that needs no Query object.
 */
#include "catalog/Query.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include "base/Text.h"

namespace ostrel::SkillCatalog {
namespace {

using text::Regex;

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

template <std::size_t N>
bool containsAny(std::string_view haystack, const std::array<std::string_view, N>& needles) {
    return std::ranges::any_of(needles, [&](std::string_view needle) { return contains(haystack, needle); });
}

const Regex& stopWords() {
    // The words are lower-case, so the request must be lower-cased first. The `\b` after "skills?"
    // and "prompts?" keeps longer words such as "skillset" whole. "推荐一个 pdf 工具" loses three pieces
    // and leaves "pdf".
    static const Regex pattern(
        "(麻烦|能否|可以|请你|请|帮我|给我|我要|我想要?|适合|用来|推荐|搜索|找一?个?|有没?有|一个|安装|"
        "到本机|本地|资源|工具|skills?\\b|提示词|prompts?\\b|claude\\s*code|codex|[？?。！!])");
    return pattern;
}

constexpr std::array<std::string_view, 6> interviewWords = {"客户访谈", "用户访谈", "访谈记录",
                                                            "客户反馈", "用户反馈", "问卷反馈"};
constexpr std::string_view interviewOutline = "访谈提纲";
constexpr std::array<std::string_view, 6> priorityWords = {"优先", "排进", "排序",
                                                           "排期", "先做", "下个版本"};
constexpr std::array<std::string_view, 2> webDesignPhrases = {"做网站", "做一个网页"};
// Compared with whole tokens, not searched for inside them, so a longer word that contains one of
// these stays.
constexpr std::array<std::string_view, 16> tokenStopList = {"可以", "如何", "怎么", "需要", "支持", "帮忙",
                                                            "一个", "生成", "制作", "转成", "看到", "能够",
                                                            "直接", "给出", "本机", "关于"};

struct Topic {
    std::vector<std::string_view> keywords;
    std::string_view label; // already lower-cased
};

const std::array<Topic, 8>& topics() {
    // Row order is the order of the labels, and so affects which of them still fit among the
    // searches.
    static const std::array<Topic, 8> table = {{
        {{"幻灯片", "ppt", "演示文稿", "演示稿", "路演稿"}, "ppt"},
        {{"会议纪要", "会议记录", "开会录音", "整理会议"}, "会议纪要"},
        {{"excel", "xlsx", "电子表格"}, "excel"},
        {{"前端页面", "网页设计", "产品展示页", "做网页", "设计网页", "网站首页", "落地页"}, "网页设计"},
        {{"视频字幕", "字幕翻译", "字幕"}, "字幕"},
        {{"流程图", "mermaid", "业务流程", "画流程", "画成图解"}, "流程图"},
        {{"pdf"}, "pdf"},
        {{"文章润色", "文章改写", "润色文案", "改写文案"}, "润色"},
    }};
    return table;
}

// These two must stay equal to the labels in the table: the constructor recognises both topics by
// comparing labels.
constexpr std::string_view webDesignLabel = "网页设计";
constexpr std::string_view flowchartLabel = "流程图";

std::string joined(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string out;
    for (const auto& piece : pieces) {
        if (!out.empty()) {
            out += separator;
        }
        out += piece;
    }
    return out;
}

// Keeps the first occurrence of each non-empty string, in order.
class UniqueList {
public:
    void add(std::string_view item) {
        if (!item.empty() && std::ranges::find(items_, item) == items_.end()) {
            items_.emplace_back(item);
        }
    }
    template <class Range> void addAll(const Range& range) {
        for (const auto& item : range) {
            add(item);
        }
    }
    // Callable only on an rvalue, because it moves the list out. Duplicates are already gone, so
    // the limit counts distinct strings.
    std::vector<std::string> take(std::size_t limit = std::numeric_limits<std::size_t>::max()) && {
        if (items_.size() > limit) {
            items_.resize(limit);
        }
        return std::move(items_);
    }

private:
    std::vector<std::string> items_;
};

constexpr std::size_t maximumSearches = 3;

// The agent the request names ("claude code" may be spelt with or without its space).
std::optional<std::string> hostNamed(const std::string& request) {
    std::string compact = request;
    // Works on a copy, since the other steps need the spaces. Only the plain space is removed, not
    // tabs.
    std::erase(compact, ' ');
    // Tested first, so a request naming both agents yields "claudeCode".
    if (contains(compact, "claudecode")) {
        return "claudeCode";
    }
    if (contains(compact, "codex")) {
        return "codex";
    }
    return std::nullopt;
}

std::string withoutStopWords(const std::string& request) {
    // Each stop word becomes a space rather than nothing, so the words on either side do not fuse;
    // splitting and joining then reduces the gaps to one space.
    return joined(text::splitAtWhiteSpace(stopWords().replaceAll(request, " ")), " ");
}

// Hyphenated or underscored names with a letter, in order; else the one name after "安装", "名为" ….
std::vector<std::string> skillNames(const std::string& request) {
    std::vector<std::string> names;
    static const Regex namePattern("[a-z0-9]+(?:[-_][a-z0-9]+)+");
    for (auto& match : namePattern.findAll(request)) {
        // Digits alone also fit the pattern, so "2024-05" is dropped here while "pdf-2-text"
        // stays.
        if (std::ranges::any_of(match, [](char c) { return c >= 'a' && c <= 'z'; })) {
            names.push_back(std::move(match));
        }
    }
    // A plain word is a weak sign of a name, so it counts only without a hyphenated one, right
    // after such a verb and at the end of the request. "安装 pptx" gives "pptx"; the name may have 2
    // to 61 characters.
    if (names.empty()) {
        static const Regex installPattern(
            R"((?:安装|名为|叫做?|install\s+)\s*([a-z][a-z0-9]{1,60})\s*[。！!]?$)");
        if (auto match = installPattern.firstMatch(request); match && (*match)[1]) {
            names.push_back(*(*match)[1]);
        }
    }
    return names;
}

// Two to five ASCII words and nothing else, joined with hyphens as a Skill name would be.
std::optional<std::string> asciiAlias(const std::string& request) {
    static const Regex aliasPattern(R"([a-z0-9]+(?:\s+[a-z0-9]+){1,4})");
    // Tested on the full request, stop words included: "find pdf skill" becomes "find-pdf-skill",
    // and one Chinese character is enough to give no alias.
    if (!aliasPattern.matchesWhole(request)) {
        return std::nullopt;
    }
    return joined(text::splitAtWhiteSpace(request), "-");
}

struct InterviewIntent {
    bool interview = false;
    bool prioritize = false;
};

// An analysis of interviews or feedback (not an interview outline), and whether it also ranks the work.
InterviewIntent interviewIntent(const std::string& request, bool priority) {
    // Without one of these words the priority switch is ignored, which keeps `prioritize` from
    // being set without `interview`.
    if (!containsAny(request, interviewWords)) {
        return {};
    }
    const bool outline = contains(request, interviewOutline);
    return {.interview = !outline,
            .prioritize = !outline && (priority || containsAny(request, priorityWords))};
}

std::vector<std::string> topicLabels(const std::string& request) {
    std::vector<std::string> labels;
    for (const auto& topic : topics()) {
        // A topic gives its label once, however many of its keywords occur; several topics may
        // match the same request.
        if (std::ranges::any_of(topic.keywords,
                                [&](std::string_view keyword) { return contains(request, keyword); })) {
            labels.emplace_back(topic.label);
        }
    }
    return labels;
}

// The words of the stop-word-free text worth ranking by: two characters or more, not filler.
std::vector<std::string> tokensOf(const std::string& text) {
    std::vector<std::string> tokens;
    for (auto& word : text::words(text)) {
        // The length is counted in characters, because a single Chinese character already takes
        // three bytes in UTF-8.
        if (text::characterCount(word) >= 2 &&
            std::ranges::find(tokenStopList, word) == tokenStopList.end()) {
            tokens.push_back(std::move(word));
        }
    }
    return tokens;
}

// What the service is also asked for when the request names a field in its own words.
std::vector<std::string> expansionsFor(bool webDesign, bool htmlFlowchart, bool interview) {
    // The first matching field wins, so a request about both web design and interviews gets only
    // "frontend design".
    if (webDesign) {
        return {"frontend design"};
    }
    if (htmlFlowchart) {
        // Query::score looks for this very term to grant its flowchart bonus, so the two texts
        // must change together.
        return {"流程图 HTML"};
    }
    if (interview) {
        return {"访谈", "反馈"};
    }
    return {};
}

// The searches sent: the exact names when there are any, else the alias, expansions, text, labels and the
// longest tokens first, at most three.
std::vector<std::string> serviceSearches(const Query& query, const std::vector<std::string>& labels,
                                         const std::vector<std::string>& tokens,
                                         const std::vector<std::string>& expansions) {
    UniqueList sent;
    // Exact names replace the broader searches entirely; from four different names the first three
    // are sent.
    if (!query.names.empty()) {
        sent.addAll(query.names);
        return std::move(sent).take(maximumSearches);
    }
    if (query.alias) {
        sent.add(*query.alias);
    }
    sent.addAll(expansions);
    sent.add(query.text);
    sent.addAll(labels);
    std::vector<std::pair<std::size_t, std::string>> byLength;
    for (const auto& token : tokens) {
        byLength.emplace_back(text::characterCount(token), token);
    }
    // The sort is stable, so tokens of equal length keep the order of the request.
    std::ranges::stable_sort(byLength, std::ranges::greater{}, &std::pair<std::size_t, std::string>::first);
    for (const auto& [length, token] : byLength) {
        sent.add(token);
    }
    // "pdf to word" fills the list with "pdf-to-word", "pdf to word" and the label "pdf"; the
    // token "word" no longer fits.
    return std::move(sent).take(maximumSearches);
}

} // namespace

Query::Query(std::string_view input, bool priority) {
    // Before `::`, `text` means the namespace even here, because that lookup ignores the data
    // member of the same name.
    const std::string request = text::trimmed(text::lowercased(input));
    host = hostNamed(request);
    text = withoutStopWords(request);
    names = skillNames(request);
    alias = asciiAlias(request);
    const InterviewIntent intent = interviewIntent(request, priority);
    interview = intent.interview;
    prioritize = intent.prioritize;

    const std::vector<std::string> labels = topicLabels(request);
    const auto hasLabel = [&](std::string_view label) {
        return std::ranges::find(labels, label) != labels.end();
    };
    // The extra phrases set the flag without adding the topic's label to the terms.
    webDesign = hasLabel(webDesignLabel) || containsAny(request, webDesignPhrases);
    const std::vector<std::string> tokens = tokensOf(text);
    const bool htmlFlowchart = hasLabel(flowchartLabel) && contains(request, "html");
    const std::vector<std::string> expansions = expansionsFor(webDesign, htmlFlowchart, interview);

    // Repeated names collapse here, although `names` itself keeps them.
    UniqueList ranking;
    ranking.addAll(names);
    if (alias) {
        ranking.add(*alias);
    }
    ranking.addAll(labels);
    ranking.addAll(tokens);
    ranking.addAll(expansions);
    terms = std::move(ranking).take();
    // Must stay last: it reads `names`, `alias` and `text` from this partly built object.
    searches = serviceSearches(*this, labels, tokens, expansions);
}

std::optional<std::string> Query::installationName(std::string_view input) {
    static const Regex pattern(
        R"(^(?:请|麻烦)?\s*(?:你|帮我|给我)?\s*(?:直接)?(?:安装|下载并安装|install\s+)\s*(?:skill\s+)?)"
        R"(([a-z0-9]+(?:[-_][a-z0-9]+)+)(?:\s+skill)?(?:\s*到本机)?[。！!]?$)");
    // The whole request has to fit, so a sentence with anything more gives no name. "安装 pdf" fails
    // as well, because the name needs a hyphen or underscore.
    auto match = pattern.wholeMatch(text::trimmed(text::lowercased(input)));
    if (!match) {
        return std::nullopt;
    }
    return (*match)[1];
}

} // namespace ostrel::SkillCatalog
