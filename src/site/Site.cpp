/*
 * Decides what an address means to one site by comparing its parsed parts with a normalised
 * origin. Site::create normalises the origin once and attaches the production hosts only when it
 * equals the configured one; the member checks then rely on that form without testing it again.
 * Ownership is the base rule: in-site addresses, administration pages, public links and downloads
 * all go through owns(). Service pages and the static-file host depend on the production hosts
 * instead, so a site without them refuses both.
 */
#include "site/Site.h"

#include <cstdio>
#include <cstdlib>

#include "base/Text.h"

namespace ostrel {
namespace {

// An explicit port wins; without one, "https" means 443 and any other scheme, or none, means 80.
int effectivePort(const Url& url) {
    if (url.port()) {
        return *url.port();
    }
    return url.scheme() == "https" ? 443 : 80;
}

bool isGithubSignIn(std::string_view path) {
    // The slash after "/login" keeps a longer word such as "/loginx" from matching.
    return path == "/login" || path.starts_with("/login/") || path.starts_with("/sessions") ||
           path.starts_with("/session/") || path == "/session";
}

// Slashes, dots and percent signs all fail, so an accepted text is one plain segment with nothing
// escaped in it.
bool isIdentifierSegment(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// The fixed public pages, and the detail pages of a post, Skill, prompt or topic with a single
// identifier segment.
bool isPublicPath(std::string_view path) {
    for (std::string_view fixed : {"/", "/pricing", "/help", "/community/discover", "/community/library",
                                   "/community/topics", "/community/about"}) {
        if (path == fixed) {
            return true;
        }
    }
    for (std::string_view prefix :
         {"/community/post/", "/community/skills/", "/community/prompts/", "/community/topics/"}) {
        if (path.starts_with(prefix)) {
            // The rest must be a single identifier: "/community/post/a1" passes, while
            // "/community/post/" fails as empty and "/community/post/a1/edit" fails on its slash.
            return isIdentifierSegment(path.substr(prefix.size()));
        }
    }
    return false;
}

// "https://host[:port]/" with the host in lower case and port 443 left out, or none for anything that is
// not an https origin.
std::optional<Url> normalizedOrigin(std::string_view origin) {
    auto url = Url::parse(origin);
    if (!url || url->scheme() != "https" || !url->host() || url->host()->empty() || url->hasUserInfo() ||
        !(url->path().empty() || url->path() == "/") || url->query() || url->fragment()) {
        return std::nullopt;
    }
    std::string text = "https://" + text::asciiLowercased(*url->host());
    if (url->port() && *url->port() != 443) {
        text += ":" + std::to_string(*url->port());
    }
    return Url::parse(text + "/");
}

} // namespace

bool Site::Host::matches(std::string_view host, std::optional<int> urlPort, bool ignoringCase) const {
    // The stored name is in lower case, so the exact comparison accepts only a host that is in
    // lower case too.
    bool sameName = ignoringCase ? text::equalsIgnoringAsciiCase(host, name) : host == name;
    return sameName && urlPort.value_or(443) == port.value_or(443);
}

Result<Site> Site::create(std::string_view origin, const Settings& settings) {
    auto normalized = normalizedOrigin(origin);
    if (!normalized) {
        return fail(Failure::message("站点源地址无效：" + std::string(origin)));
    }
    // A malformed settings.siteOrigin normalises to none, which differs from the valid origin
    // here, so the result is a plain site and not an error.
    if (normalizedOrigin(settings.siteOrigin) != normalized) {
        return Site(std::move(*normalized), nullptr);
    }

    auto host = [](const std::string& setting) -> Result<Host> {
        // Wrapping the setting as a URL lets the parser split name and port: "pay.example:8443"
        // gives that name and port 8443. A setting with a path of its own, such as
        // "pay.example/x", fails the path check below.
        auto url = Url::parse("https://" + setting + "/");
        if (!url || !url->host() || url->host()->empty() || url->hasUserInfo() || url->path() != "/") {
            return fail(Failure::message("主机设置无效：" + setting));
        }
        return Host{text::asciiLowercased(*url->host()), url->port()};
    };
    Production production;
    // Each pair joins a setting to the field it fills. The first invalid setting ends the whole
    // creation, so no site exists with only some of its hosts.
    for (auto [setting, target] : {std::pair{&settings.staticHost, &production.staticHost},
                                   std::pair{&settings.githubWebHost, &production.githubWebHost},
                                   std::pair{&settings.signInHost, &production.signInHost},
                                   std::pair{&settings.paymentHosts[0], &production.paymentHosts[0]},
                                   std::pair{&settings.paymentHosts[1], &production.paymentHosts[1]},
                                   std::pair{&settings.paymentHosts[2], &production.paymentHosts[2]}}) {
        auto made = host(*setting);
        if (!made) {
            return fail(made.error());
        }
        *target = std::move(*made);
    }
    return Site(std::move(*normalized), std::make_shared<const Production>(std::move(production)));
}

const Site& Site::online() {
    static const Site site = [] {
        const Settings& settings = Settings::current();
        auto made = create(settings.siteOrigin, settings);
        // An invalid host setting ends the process here as well, not only a malformed origin.
        if (!made) {
            std::fprintf(stderr, "ostrel: %s\n", made.error().description().c_str());
            std::exit(78);
        }
        return *made;
    }();
    return site;
}

std::string Site::serializedOrigin() const {
    std::string text = origin_.str();
    text.pop_back();
    return text;
}

std::optional<Url> Site::url(std::string_view path) const {
    // A leading "//" names another host in URL syntax, and some parsers read a backslash as a
    // slash, so both are refused before resolving.
    if (!path.starts_with('/') || path.starts_with("//") || path.find('\\') != std::string_view::npos) {
        return std::nullopt;
    }
    auto resolved = origin_.resolve(path);
    // The resolved address is checked again, so the result is an owned one whatever the resolution
    // made of the path.
    if (!resolved || !owns(*resolved)) {
        return std::nullopt;
    }
    return resolved;
}

bool Site::owns(const Url& url) const {
    // The origin always has a host, so a URL without one is never the site's.
    return url.host() && text::equalsIgnoringAsciiCase(*url.host(), *origin_.host()) &&
           url.scheme() == origin_.scheme() && effectivePort(url) == effectivePort(origin_) &&
           !url.hasUserInfo();
}

bool Site::isOperations(const Url& url) const {
    if (!owns(url)) {
        return false;
    }
    const std::string& path = url.path();
    // "/admin" covers everything below it but not "/administrator"; the two community pages match
    // only as whole paths.
    return path == "/admin" || path.starts_with("/admin/") || path == "/community/admin/moderation" ||
           path == "/community/admin/feedback";
}

bool Site::isOperations(const std::optional<Url>& url) const {
    return url && isOperations(*url);
}

std::optional<Url> Site::publicLink(const Url& url) const {
    if (!isProduction() || !owns(url) || !isPublicPath(url.path())) {
        return std::nullopt;
    }
    // Rebuilt from the path alone, which drops any query and fragment. The parameter hides the
    // method of the same name, hence "this->".
    return this->url(url.path());
}

std::optional<Url> Site::publicLink(const std::optional<Url>& url) const {
    return url ? publicLink(*url) : std::nullopt;
}

bool Site::service(const Url& url) const {
    if (!production_ || url.scheme() != "https" || url.hasUserInfo() || !url.host()) {
        return false;
    }
    const std::string& host = *url.host();
    if (production_->githubWebHost.matches(host, url.port(), true)) {
        // For this host the path alone decides, and the later hosts are not consulted; the sign-in
        // and payment hosts below are accepted with any path.
        return isGithubSignIn(url.path());
    }
    if (production_->signInHost.matches(host, url.port(), true)) {
        return true;
    }
    for (const Host& payment : production_->paymentHosts) {
        if (payment.matches(host, url.port(), true)) {
            return true;
        }
    }
    return false;
}

bool Site::permitsDownload(const Url& url) const {
    if (owns(url)) {
        return true;
    }
    if (url.scheme() == "blob") {
        // A blob URL carries the origin of the page that made it: "blob:https://host/uuid".
        if (auto inner = Url::parse(std::string_view(url.str()).substr(5))) {
            // An inner address that does not parse falls through to the check below, which a
            // "blob" scheme cannot pass.
            return owns(*inner);
        }
    }
    // The static-file host is compared exactly as written, unlike the site's own host.
    return production_ && url.scheme() == "https" && url.host() &&
           production_->staticHost.matches(*url.host(), url.port(), false) && !url.hasUserInfo();
}

bool Site::external(const Url& url) {
    if (url.hasUserInfo() || !url.scheme()) {
        return false;
    }
    const std::string& scheme = *url.scheme();
    if (text::equalsIgnoringAsciiCase(scheme, "https") || text::equalsIgnoringAsciiCase(scheme, "http")) {
        // A web address needs a host that is present and not empty; "mailto" below has no such
        // condition, and every other scheme is refused.
        return url.host() && !url.host()->empty();
    }
    return text::equalsIgnoringAsciiCase(scheme, "mailto");
}

bool Site::isCommunityPath(std::string_view path) {
    // The closing slash is required, so "/community" alone is not a community path.
    return path.starts_with("/community/");
}

bool Site::isPostPath(std::string_view path) {
    return path.starts_with("/community/post/");
}

bool Site::isSearchPath(std::string_view path) {
    // Compared whole, so the caller must pass the path without its query.
    return path == "/community/search";
}

} // namespace ostrel
