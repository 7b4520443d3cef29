// The community site's origin and the link policy on it: which addresses are the site's own pages, which
// sign-in and payment pages may show inside a window, where files may be saved from, and what may be
// handed to the system's browser or mail program.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/Failure.h"
#include "base/Settings.h"
#include "base/Url.h"

namespace ostrel {

class Site {
public:
    // The production site, built once from Settings::current().siteOrigin. A malformed origin ends the
    // process with a configuration message, since nothing can run without a site.
    static const Site& online();

    // The site at `origin` ("https://host[:port]", at most "/" as its path). It is the production site,
    // with the static-file, sign-in and payment hosts of `settings`, exactly when `origin` names the same
    // origin as `settings.siteOrigin`; any other origin owns its own pages and allows nothing else.
    [[nodiscard]] static Result<Site> create(std::string_view origin, const Settings& settings);

    // The origin, normalised to "https://host[:port]/" with the host in lower case and port 443 dropped.
    const Url& origin() const { return origin_; }
    // The origin as a page's `location.origin` spells it: no trailing slash.
    std::string serializedOrigin() const;
    bool isProduction() const { return production_ != nullptr; }

    // The in-site address of `path` ("/…", optionally with a query); none for anything that would leave
    // the site, such as "//host/x" or a backslash.
    std::optional<Url> url(std::string_view path) const;
    // One of the site's own pages: same host (case-insensitive), scheme (exact), effective port, and no
    // user information.
    bool owns(const Url& url) const;
    // An administration page of the site.
    bool isOperations(const Url& url) const;
    bool isOperations(const std::optional<Url>& url) const;
    // The shareable public address of a page (origin plus path), only for the production site's public
    // pages.
    std::optional<Url> publicLink(const Url& url) const;
    std::optional<Url> publicLink(const std::optional<Url>& url) const;
    // A sign-in or payment page that may be shown inside a window (production site only).
    bool service(const Url& url) const;
    // An address a file may be saved from: the site, a blob made by the site's pages, or (production
    // site only) the static-file host.
    bool permitsDownload(const Url& url) const;
    // An address that may be handed to the system's browser (web with a host) or mail program.
    static bool external(const Url& url);

    // Path rules of the site's pages. The community pages ("/community/…") share one page router, which
    // can take a navigation between them without a new document, and carry the unread badge.
    static bool isCommunityPath(std::string_view path);
    // A post page, whose image galleries own horizontal swipes.
    static bool isPostPath(std::string_view path);
    // The site search's results page.
    static bool isSearchPath(std::string_view path);

    friend bool operator==(const Site& a, const Site& b) { return a.origin_ == b.origin_; }

private:
    // A host setting, "name" or "name:port"; the name is kept in lower case.
    struct Host {
        std::string name;
        std::optional<int> port;

        // The host and port of an https URL name this host; an absent port on either side means 443.
        bool matches(std::string_view host, std::optional<int> port, bool ignoringCase) const;
    };
    struct Production {
        Host staticHost;
        Host githubWebHost;
        Host signInHost;
        std::array<Host, 3> paymentHosts;
    };

    Site(Url origin, std::shared_ptr<const Production> production)
        : origin_(std::move(origin)), production_(std::move(production)) {}

    Url origin_;
    // Absent for every site but the production one; shared so that copies stay cheap.
    std::shared_ptr<const Production> production_;
};

} // namespace ostrel
