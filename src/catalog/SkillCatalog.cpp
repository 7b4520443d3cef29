/*
 * Turns catalogue requests into blocking HTTP reads and hands back results or one failure. The
 * reads made here go through read(), which maps the status to an error and decodes the body, using
 * the one session that the whole process shares. A search expands its text into a Query, runs the
 * resulting searches side by side, lets a Ranking merge them, and for Skills may narrow the list
 * by name and then by install guide. References reuse the guide path for Skills and read the
 * resource itself for prompts. Worker tasks only fetch; merging and filtering happen on the
 * calling thread.
 */
#include "catalog/SkillCatalog.h"

#include <algorithm>
#include <utility>

#include "base/Cancellation.h"
#include "base/TaskGroup.h"
#include "base/Text.h"
#include "base/Url.h"
#include "catalog/CatalogError.h"
#include "catalog/Envelope.h"
#include "catalog/Query.h"
#include "catalog/Ranking.h"
#include "site/Site.h"

namespace ostrel::SkillCatalog {
namespace {

// At most this many searches, then this many guide reads, run at once.
constexpr std::size_t concurrentReads = 3;

// The site's address of `path`; every path given here is fixed or built from checked identifiers.
std::string siteUrl(const std::string& path) {
    return Site::online().serializedOrigin() + path;
}

// The id goes into the path without encoding. publicGuide() checks it first, and checkedForHost()
// passes ids of results that candidates() kept as usable.
std::string guideUrl(const std::string& id) {
    return siteUrl("/api/community/resources/" + id + "/skill-guide");
}

// Fetches `url` and decodes the `data` of a 200 answer as a Payload.
template <class Payload> Result<Payload> read(const std::string& url, const std::stop_token& stop) {
    HttpRequest request;
    request.url = url;
    // Only a 200 answer is read; for the others the status alone decides.
    request.wantsBody = [](const HttpResponse& head) { return head.status == 200; };
    auto response = session().fetch(request, stop);
    if (!response) {
        return fail(response.error());
    }
    // A stop that fires just as the answer arrives still ends as cancelled, so a caller that gave
    // up is not handed a result or another error.
    if (stop.stop_requested()) {
        return fail(Failure::cancelled());
    }
    // Redirects are never followed, so a 3xx answer is itself the sign that the address moved.
    if (response->url != url || (response->status >= 300 && response->status < 400)) {
        return fail(CatalogError::redirected());
    }
    switch (response->status) {
    case 200:
        return decodeData<Payload>(response->body);
    case 404:
    case 410:
        return fail(CatalogError::gone());
    case 429:
        return fail(CatalogError::throttled());
    default:
        return fail(CatalogError::unreachable());
    }
}

// The usable resources of `type` that the service lists for `q`, in its order.
Result<std::vector<CatalogResource>> candidates(const std::string& q, const std::string& type,
                                                const std::stop_token& stop) {
    const std::string url = siteUrl("/api/community/resources?limit=24&page=1&q=" + Url::percentEncoded(q) +
                                    "&type=" + Url::percentEncoded(type));
    auto body = read<ListBody>(url, stop);
    if (!body) {
        return fail(body.error());
    }
    std::vector<CatalogResource> found;
    for (auto& item : body->items) {
        // The type is compared again although the request already names it, so an item of another
        // kind never reaches the ranking. The list can therefore be shorter than the 24 asked for.
        if (item.type == type && item.usable()) {
            found.push_back(std::move(item));
        }
    }
    return found;
}

// Runs every search of `query` and merges what comes back; fails only when nothing ranked and a search
// failed.
Result<std::vector<CatalogResource>> ranked(const Query& query, const std::string& type,
                                            const std::stop_token& stop) {
    using Outcome = std::pair<std::size_t, std::optional<std::vector<CatalogResource>>>;
    Ranking ranking(query);
    std::size_t succeeded = 0;
    {
        TaskGroup<Outcome> group(concurrentReads, stop);
        for (std::size_t i = 0; i < query.searches.size(); ++i) {
            // The index travels with the list so that the ranking knows which search produced it,
            // in whatever order the answers come. A failed search becomes an empty optional inside
            // a successful outcome, which leaves the other searches to count. The captured
            // references stay valid because the caller owns both the query and the type.
            group.add([i, &q = query.searches[i], &type](std::stop_token child) -> Result<Outcome> {
                auto list = candidates(q, type, child);
                return Outcome{i, list ? std::optional(std::move(*list)) : std::nullopt};
            });
        }
        while (auto outcome = group.next()) {
            if (*outcome && (*outcome)->second) {
                ++succeeded;
                ranking.merge((*outcome)->first, *(*outcome)->second);
            }
        }
    }
    // Checked before the failure count: cancelled searches come back empty as well and would
    // otherwise be reported as a failed search.
    if (stop.stop_requested()) {
        return fail(Failure::cancelled());
    }
    // With three searches, one answering with an empty list and two failing, this is an error,
    // since the two might have found something. If all three answer and nothing ranks, the empty
    // ranking is returned as a success.
    if (ranking.empty() && succeeded < query.searches.size()) {
        return fail(CatalogError::searchFailed());
    }
    return ranking.top();
}

// Keeps the best three of `top` whose guides support `host`, verified ones first.
Result<std::vector<CatalogResource>> checkedForHost(std::vector<CatalogResource> top, const std::string& host,
                                                    const std::stop_token& stop) {
    using Outcome = std::pair<std::size_t, std::optional<InstallGuide>>;
    const std::string label = host == "codex" ? "Codex" : "Claude Code";
    // The constant also sets how many results are checked; those after the third are dropped, not
    // passed on unchecked. The sort keys below need this number to stay at ten or less.
    const std::size_t checked = std::min<std::size_t>(top.size(), concurrentReads);
    std::vector<std::pair<std::size_t, CatalogResource>> kept; // sort key, resource
    bool guideMissing = false;

    TaskGroup<Outcome> group(concurrentReads, stop);
    for (std::size_t k = 0; k < checked; ++k) {
        // The address is built here and owned by the task, so the loop below may move resources
        // out of the list while other reads are still running.
        group.add([k, url = guideUrl(top[k].id)](std::stop_token child) -> Result<Outcome> {
            auto guide = read<std::optional<InstallGuide>>(url, child);
            return Outcome{k, guide ? std::move(*guide) : std::nullopt};
        });
    }
    while (auto outcome = group.next()) {
        if (stop.stop_requested()) {
            return fail(Failure::cancelled());
        }
        // A read that failed and one that succeeded without a guide count alike. Neither ends the
        // check, because another candidate may still support the host.
        if (!*outcome || !(*outcome)->second) {
            guideMissing = true;
            continue;
        }
        const auto& [k, guide] = **outcome;
        CatalogResource& resource = top[k];
        // The guide must fit the very version the search listed. A refused guide drops the result
        // without counting as missing.
        if (!guide->validatePublic(resource.id, resource.versionId)) {
            continue;
        }
        auto entry = std::ranges::find(guide->environments, host, &InstallGuide::Host::id);
        if (entry == guide->environments.end() || entry->status == "unsupported") {
            continue;
        }
        const bool verified = entry->status == "verified";
        resource.platformNote = label + (verified ? " 已验证" : " 兼容性未验证");
        // Adding ten puts unverified results behind verified ones while both keep their rank. If
        // ranks 0 and 2 are unverified and 1 is verified, the keys are 10, 12 and 1, so the order
        // becomes 1, 0, 2.
        kept.emplace_back(verified ? k : k + 10, std::move(resource));
    }
    // Three guides that all rule the host out give an empty list, a true answer. If one of them
    // could not be read, the answer is unknown and becomes an error.
    if (kept.empty() && guideMissing) {
        return fail(CatalogError::hostUnverified(label));
    }
    std::ranges::sort(kept, {}, &std::pair<std::size_t, CatalogResource>::first);
    std::vector<CatalogResource> result;
    for (auto& [key, resource] : kept) {
        result.push_back(std::move(resource));
    }
    return result;
}

bool matchesIdentifier(const std::string& text) {
    return CatalogResource::isIdentifier(text);
}

} // namespace

const HttpSession& session() {
    // Initialising a function-local static is thread-safe, so several workers may make the first
    // call at once and still share one session.
    static const HttpSession shared = [] {
        HttpSession::Options options = HttpSession::defaults();
        options.resourceTimeout = std::chrono::seconds(18);
        return HttpSession(std::move(options));
    }();
    return shared;
}

Result<std::vector<CatalogResource>> search(const std::string& text, const std::string& type, bool priority,
                                            std::stop_token stop) {
    const Query query(text, priority);
    if (query.searches.empty()) {
        return std::vector<CatalogResource>{};
    }
    auto top = ranked(query, type, stop);
    if (!top || type != "skill") {
        return top;
    }
    // Narrowing by name comes before the host check so that the few guide reads are spent on the
    // results that were asked for by name. Only the resource's name is lowercased, so the alias
    // has to be in lower case already. When no name matches, the full list stays.
    if (query.alias) {
        std::vector<CatalogResource> named;
        for (const auto& resource : *top) {
            if (text::lowercased(resource.name()) == *query.alias) {
                named.push_back(resource);
            }
        }
        if (!named.empty()) {
            *top = std::move(named);
        }
    }
    if (!query.host || top->empty()) {
        return top;
    }
    return checkedForHost(std::move(*top), *query.host, stop);
}

Result<InstallGuide> publicGuide(const std::string& id, const std::optional<std::string>& version,
                                 std::stop_token stop) {
    if (!matchesIdentifier(id)) {
        return fail(CatalogError::unrecognisedId());
    }
    auto guide = read<InstallGuide>(guideUrl(id), stop);
    if (!guide) {
        return guide;
    }
    if (auto valid = guide->validatePublic(id, version); !valid) {
        return fail(valid.error());
    }
    return guide;
}

Result<Reference> reference(const std::string& id, const std::string& kind,
                            const std::optional<std::string>& version, std::stop_token stop) {
    // The version is optional in the signature but required here, because the link pins it. These
    // checks also allow the id and version to go into the address unencoded.
    if (!matchesIdentifier(id) || !version || !matchesIdentifier(*version) ||
        (kind != "skill" && kind != "prompt")) {
        return fail(CatalogError::malformedReference());
    }
    Reference reference;
    reference.link = siteUrl("/community/" + kind + "s/" + id + "?versionId=" + *version);
    if (kind == "skill") {
        auto guide = publicGuide(id, version, stop);
        if (!guide) {
            return fail(guide.error());
        }
        // The name becomes part of the label, so one with a space or a slash is refused, not
        // shortened or cleaned.
        static const text::Regex standardName(R"(\A[a-zA-Z0-9._-]{1,120}\z)");
        if (!standardName.matchesWhole(guide->name)) {
            return fail(CatalogError::missingName());
        }
        static const text::Regex repository(R"(\A[A-Za-z0-9._-]{1,100}/[A-Za-z0-9._-]{1,100}\z)");
        const auto& source = guide->source;
        // The repository is shown only when it is plain owner/repo with exactly one slash;
        // otherwise the label names the site and the call still succeeds.
        const bool github =
            source.provider == "github" && source.repository && repository.matchesWhole(*source.repository);
        reference.label = "参考方法：" + guide->name + " · " + (github ? *source.repository : "维莫奥屿");
        return reference;
    }
    auto resource = read<CatalogResource>(siteUrl("/api/community/resources/" + id), stop);
    if (!resource) {
        return fail(resource.error());
    }
    // A prompt has no guide to validate, so its own record must confirm the id, kind and version.
    // A record that now carries another version fails here and does not get a label that disagrees
    // with the link.
    if (resource->id != id || resource->type != kind || !resource->usable() ||
        resource->versionId != version) {
        return fail(CatalogError::promptChanged());
    }
    // Unlike a Skill's name, an unsuitable title is no failure: one with an exclamation mark or a
    // line break is replaced by a generic label.
    static const text::Regex title(R"(\A[\p{Han}\p{Latin}\p{Nd} ；，、：·（）《》()_-]{1,60}\z)");
    const std::string& written = resource->content.title;
    reference.label =
        "参考方法：" + (title.matchesWhole(written) ? written : std::string("公开提示词")) + " · 维莫奥屿";
    return reference;
}

} // namespace ostrel::SkillCatalog
