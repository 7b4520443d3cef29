#include <gtest/gtest.h>

#include "site/Site.h"
#include "support/TestSettings.h"

namespace ostrel {
namespace {

using test::productionSettings;

Site production() {
    return *Site::create("https://ostrel.example", productionSettings());
}
Site staging() {
    return *Site::create("https://staging.ostrel.example", productionSettings());
}

// A URL that does not parse never reaches the policy: callers treat it as refused, so every verdict is false.
Url parsed(const char* text) {
    auto url = Url::parse(text);
    EXPECT_TRUE(url) << text;
    return url.value_or(Url());
}

TEST(Site, BuildsInSiteAddressesOnlyFromPlainPaths) {
    struct Case {
        const char* path;
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {"/community/discover", "https://ostrel.example/community/discover"},
        {"/community/library?type=skill", "https://ostrel.example/community/library?type=skill"},
        {"/", "https://ostrel.example/"},
        {"/a/../admin", "https://ostrel.example/admin"},
        {"/%2F%2Fevil.example/x", "https://ostrel.example/%2F%2Fevil.example/x"},
        {"community", std::nullopt},
        {"", std::nullopt},
        {"//host/x", std::nullopt},
        {"/a\\b", std::nullopt},
        {"\\\\evil.example/x", std::nullopt},
        {"https://ostrel.example/x", std::nullopt},
        {"/a b", std::nullopt},
    };
    const Site site = production();
    for (const auto& c : cases) {
        auto url = site.url(c.path);
        EXPECT_EQ(url ? std::optional(url->str()) : std::nullopt, c.url) << c.path;
    }
}

TEST(Site, OwnsOnlyItsHostSchemeAndPortWithoutUserInformation) {
    struct Case {
        const char* url;
        bool owned;
    };
    const Case cases[] = {
        {"https://ostrel.example/community/discover", true},
        {"https://OSTREL.Example/community", true},
        {"https://ostrel.example", true},
        {"https://ostrel.example:443/x", true},
        {"https://ostrel.example:/x", true},
        // Characters the web view leaves unescaped.
        {"https://ostrel.example/community/library?tags[]=a|b&f={%22x%22:1}#c[1]", true},
        {"https://ostrel.example/community/search?q=100%", true},
        {"http://ostrel.example/x", false},
        {"http://ostrel.example:443/x", false},
        {"https://ostrel.example:8443/x", false},
        {"https://ostrel.example:80/x", false},
        // The scheme is compared exactly as written.
        {"HTTPS://ostrel.example/x", false},
        {"https://user@ostrel.example/x", false},
        {"https://user:secret@ostrel.example/x", false},
        {"https://:@ostrel.example/x", false},
        {"https://@ostrel.example/x", false},
        {"https://ostrel.example.evil.example/x", false},
        {"https://evil.example/ostrel.example", false},
        {"https://ostrel.example./x", false},
        {"https://ostrel.example%2Eevil.example/x", false},
        {"https://xn--ostrl-csa.example/x", false},
        {"https:ostrel.example/x", false},
        {"https:///x", false},
        {"/community/discover", false},
        {"wss://ostrel.example/x", false},
        {"javascript://ostrel.example/%0aalert(1)", false},
        {"blob:https://ostrel.example/6f1c", false},
    };
    const Site site = production();
    for (const auto& c : cases) {
        EXPECT_EQ(site.owns(parsed(c.url)), c.owned) << c.url;
    }
}

TEST(Site, RecognisesOperationsPages) {
    struct Case {
        const char* url;
        bool operations;
    };
    const Case cases[] = {
        {"https://ostrel.example/admin", true},
        {"https://ostrel.example/admin/", true},
        {"https://ostrel.example/admin/users", true},
        {"https://ostrel.example/admin?tab=1", true},
        {"https://ostrel.example/community/admin/feedback", true},
        {"https://ostrel.example/community/admin/moderation", true},
        {"https://ostrel.example/administrator", false},
        {"https://ostrel.example/community/admin", false},
        {"https://ostrel.example/community/admin/moderation/1", false},
        {"https://ostrel.example/Admin", false},
        {"https://ostrel.example/admin%2Fusers", false},
        {"https://ostrel.example/%61dmin", false},
        {"https://evil.example/admin", false},
        {"http://ostrel.example/admin", false},
        {"https://user@ostrel.example/admin", false},
    };
    const Site site = production();
    for (const auto& c : cases) {
        EXPECT_EQ(site.isOperations(parsed(c.url)), c.operations) << c.url;
    }
    EXPECT_FALSE(site.isOperations(std::optional<Url>()));
    EXPECT_TRUE(site.isOperations(Url::parse("https://ostrel.example/admin")));
}

TEST(Site, GivesPublicLinksOfPublicPagesOfTheProductionSite) {
    struct Case {
        const char* url;
        std::optional<std::string> link;
    };
    const Case cases[] = {
        {"https://ostrel.example/community/post/abc_1?from=feed",
         "https://ostrel.example/community/post/abc_1"},
        {"https://ostrel.example/community/skills/A-9#top", "https://ostrel.example/community/skills/A-9"},
        {"https://ostrel.example/community/prompts/p1", "https://ostrel.example/community/prompts/p1"},
        {"https://ostrel.example/community/topics/t_2", "https://ostrel.example/community/topics/t_2"},
        {"https://OSTREL.example:443/pricing?x=1", "https://ostrel.example/pricing"},
        {"https://ostrel.example/", "https://ostrel.example/"},
        {"https://ostrel.example/help", "https://ostrel.example/help"},
        {"https://ostrel.example/community/discover", "https://ostrel.example/community/discover"},
        {"https://ostrel.example/community/library?type=skill", "https://ostrel.example/community/library"},
        {"https://ostrel.example/community/topics", "https://ostrel.example/community/topics"},
        {"https://ostrel.example/community/about", "https://ostrel.example/community/about"},
        {"https://ostrel.example/community/post/abc/comments", std::nullopt},
        {"https://ostrel.example/community/post/", std::nullopt},
        {"https://ostrel.example/community/post/abc%2Fdef", std::nullopt},
        {"https://ostrel.example/community/post/%E4%B8%AD", std::nullopt},
        {"https://ostrel.example/community/profile", std::nullopt},
        {"https://ostrel.example/community/ai", std::nullopt},
        {"https://ostrel.example/help/", std::nullopt},
        {"https://ostrel.example/admin", std::nullopt},
        {"https://evil.example/community/post/abc", std::nullopt},
        {"https://user@ostrel.example/help", std::nullopt},
    };
    const Site site = production();
    for (const auto& c : cases) {
        auto link = site.publicLink(parsed(c.url));
        EXPECT_EQ(link ? std::optional(link->str()) : std::nullopt, c.link) << c.url;
    }
    EXPECT_FALSE(site.publicLink(std::optional<Url>()));
}

TEST(Site, GivesNoPublicLinksServicesOrStaticDownloadsOffProduction) {
    const Site site = staging();
    EXPECT_FALSE(site.isProduction());
    EXPECT_TRUE(site.owns(parsed("https://staging.ostrel.example/community/post/abc")));
    EXPECT_FALSE(site.publicLink(parsed("https://staging.ostrel.example/community/post/abc")));
    EXPECT_FALSE(site.publicLink(parsed("https://staging.ostrel.example/")));
    EXPECT_FALSE(site.service(parsed("https://github.com/login")));
    EXPECT_FALSE(site.service(parsed("https://accounts.google.com/o/oauth2")));
    EXPECT_FALSE(site.service(parsed("https://mapi.alipay.com/gateway.do")));
    EXPECT_FALSE(site.permitsDownload(parsed("https://static.ostrel.example/file.zip")));
    EXPECT_TRUE(site.permitsDownload(parsed("https://staging.ostrel.example/file.zip")));
    EXPECT_TRUE(site.permitsDownload(parsed("blob:https://staging.ostrel.example/6f1c")));
    EXPECT_FALSE(site.permitsDownload(parsed("blob:https://ostrel.example/6f1c")));
}

TEST(Site, AllowsOnlySignInAndPaymentPagesInsideTheWindow) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://github.com/login", true},
        {"https://github.com/login/oauth/authorize?client_id=1", true},
        {"https://github.com/sessions/two-factor", true},
        {"https://github.com/session", true},
        {"https://github.com/session/verified", true},
        {"https://GitHub.com/login", true},
        {"https://github.com:443/login", true},
        {"https://github.com/settings", false},
        {"https://github.com/", false},
        {"https://github.com/loginx", false},
        {"https://github.com/evil/login", false},
        {"https://accounts.google.com/o/oauth2/v2/auth", true},
        {"https://openapi.alipay.com/gateway.do?biz_content={%22out_trade_no%22:%22a1%22}", true},
        {"https://excashier.alipay.com/standard/auth.htm", true},
        {"https://mapi.alipay.com/gateway.do", true},
        {"https://openapi.alipay.com/gateway.do", true},
        {"http://github.com/login", false},
        {"http://accounts.google.com/", false},
        {"http://mapi.alipay.com/gateway.do", false},
        {"https://github.com:8443/login", false},
        {"https://accounts.google.com:8443/", false},
        {"https://openapi.alipay.com:8443/gateway.do", false},
        {"HTTPS://accounts.google.com/", false},
        {"https://user@accounts.google.com/", false},
        {"https://user:pw@mapi.alipay.com/", false},
        {"https://accounts.google.com.evil.example/", false},
        {"https://evil.example/login", false},
        {"https:accounts.google.com", false},
        {"https://ostrel.example/login", false},
    };
    const Site site = production();
    for (const auto& c : cases) {
        EXPECT_EQ(site.service(parsed(c.url)), c.allowed) << c.url;
    }
}

TEST(Site, PermitsDownloadsFromTheSiteItsBlobsAndTheStaticHost) {
    struct Case {
        const char* url;
        bool permitted;
    };
    const Case cases[] = {
        {"https://ostrel.example/downloads/a.zip", true},
        {"https://OSTREL.example/a.zip", true},
        {"blob:https://ostrel.example/6f1c-11aa", true},
        {"blob:https://evil.example/6f1c-11aa", false},
        {"blob:https://ostrel.example.evil.example/6f1c", false},
        {"blob:https://user@ostrel.example/6f1c", false},
        {"blob:http://ostrel.example/6f1c", false},
        {"blob:null/6f1c", false},
        {"blob:blob:https://ostrel.example/6f1c", false},
        {"BLOB:https://ostrel.example/6f1c", false},
        {"https://static.ostrel.example/files/a.pdf", true},
        {"https://static.ostrel.example:443/files/a.pdf", true},
        // Unlike the site's own host, the static-file host is compared exactly as written.
        {"https://STATIC.ostrel.example/files/a.pdf", false},
        {"http://static.ostrel.example/files/a.pdf", false},
        {"https://static.ostrel.example:8443/files/a.pdf", false},
        {"https://user@static.ostrel.example/a.pdf", false},
        {"https://cdn.evil.example/a.pdf", false},
        {"data:application/zip;base64,UEsDBA==", false},
        {"file:///etc/passwd", false},
        {"https://github.com/login", false},
    };
    const Site site = production();
    for (const auto& c : cases) {
        EXPECT_EQ(site.permitsDownload(parsed(c.url)), c.permitted) << c.url;
    }
}

TEST(Site, HandsOnlyWebAndMailLinksToOtherApplications) {
    struct Case {
        const char* url;
        bool external;
    };
    const Case cases[] = {
        {"https://example.com/page", true},
        {"http://example.com", true},
        {"HTTPS://Example.com/", true},
        {"mailto:someone@example.com", true},
        {"https://example.com/wiki/a|b?q=[x]^{y}", true},
        {"MAILTO:someone@example.com", true},
        {"https:example.com", false},
        {"https:///path", false},
        {"http://", false},
        {"https://user@example.com/", false},
        {"https://user:pw@example.com/", false},
        {"mailto://user:pw@example.com", false},
        {"javascript:alert(1)", false},
        {"JavaScript:alert(1)", false},
        {"data:text/html;base64,PHNjcmlwdD4=", false},
        {"file:///etc/passwd", false},
        {"blob:https://example.com/6f1c", false},
        {"ftp://example.com/x", false},
        {"vscode://file/etc/passwd", false},
        {"//example.com/x", false},
        {"/community", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Site::external(parsed(c.url)), c.external) << c.url;
    }
}

TEST(Site, KnowsTheCommunityPostAndSearchPaths) {
    struct Row {
        const char* path;
        bool community;
        bool post;
        bool search;
    };
    for (Row row :
         {Row{"/community/discover", true, false, false}, Row{"/community/post/abc", true, true, false},
          Row{"/community/search", true, false, true}, Row{"/community", false, false, false},
          Row{"/community/posts", true, false, false}, Row{"/community/search/x", true, false, false},
          Row{"/pricing", false, false, false}, Row{"/Community/discover", false, false, false}}) {
        EXPECT_EQ(Site::isCommunityPath(row.path), row.community) << row.path;
        EXPECT_EQ(Site::isPostPath(row.path), row.post) << row.path;
        EXPECT_EQ(Site::isSearchPath(row.path), row.search) << row.path;
    }
}

TEST(Site, ComparesAnInternationalHostInItsAsciiForm) {
    Settings settings = productionSettings();
    settings.siteOrigin = "https://xn--ostrl-csa.example";
    auto site = Site::create("https://XN--OSTRL-CSA.example", settings);
    ASSERT_TRUE(site);
    EXPECT_TRUE(site->isProduction());
    EXPECT_TRUE(site->owns(parsed("https://xn--ostrl-csa.example/community")));
    EXPECT_TRUE(site->owns(parsed("https://XN--Ostrl-CSA.EXAMPLE/community")));
    EXPECT_FALSE(site->owns(parsed("https://xn--ostrl-csb.example/community")));
    EXPECT_FALSE(site->owns(parsed("https://ostrel.example/community")));
    // The Unicode spelling is no URI reference; the web view hands over the ASCII form.
    EXPECT_FALSE(Url::parse("https://ostrél.example/community"));
}

TEST(Site, RefusesUrlsThatAreNotUriReferences) {
    // Backslashes, raw non-ASCII hosts and raw markup never parse, so no decision ever accepts them.
    for (const char* text : {"https://ostrel.example\\@evil.example/", "https:\\\\evil.example\\x",
                             "https://ostrél.example/", "data:text/html,<script>alert(1)</script>",
                             "https://a@b@ostrel.example/", "javascript:alert(document.cookie)<"}) {
        EXPECT_FALSE(Url::parse(text)) << text;
    }
}

TEST(Site, OwnsALinkWithABackslashInItsQueryOrFragment) {
    // As the engine keeps them: only a backslash before the query could change where the URL leads.
    const Site site = production();
    for (const char* text :
         {"https://ostrel.example/community/search?q=a\\b", "https://ostrel.example/community/help#a\\b",
          "https://ostrel.example/x?a#b\\c"}) {
        const auto url = Url::parse(text);
        ASSERT_TRUE(url) << text;
        EXPECT_TRUE(site.owns(*url)) << text;
        EXPECT_EQ(url->path().find('\\'), std::string::npos) << text;
    }
    EXPECT_FALSE(Url::parse("https://ostrel.example/a\\b?q"));
}

TEST(Site, ComparesHostSettingsWithTheirPorts) {
    Settings settings = productionSettings();
    settings.siteOrigin = "https://127.0.0.1:8443";
    settings.staticHost = "127.0.0.1:8444";
    settings.githubWebHost = "127.0.0.1:8445";
    settings.signInHost = "localhost:8446";
    settings.paymentHosts = {"pay.localhost:8447", "gateway.localhost", "open.localhost:443"};
    auto site = Site::create("https://127.0.0.1:8443/", settings);
    ASSERT_TRUE(site);
    EXPECT_TRUE(site->isProduction());

    struct Case {
        const char* url;
        bool owned, service, download;
    };
    const Case cases[] = {
        {"https://127.0.0.1:8443/community", true, false, true},
        {"https://127.0.0.1/community", false, false, false},
        {"https://127.0.0.1:443/community", false, false, false},
        {"https://127.0.0.1:8444/file.zip", false, false, true},
        {"https://127.0.0.1/file.zip", false, false, false},
        {"https://127.0.0.1:8445/login", false, true, false},
        {"https://127.0.0.1:8445/settings", false, false, false},
        {"https://127.0.0.1/login", false, false, false},
        {"https://localhost:8446/auth", false, true, false},
        {"https://LOCALHOST:8446/auth", false, true, false},
        {"https://localhost/auth", false, false, false},
        {"https://pay.localhost:8447/", false, true, false},
        {"https://gateway.localhost/", false, true, false},
        {"https://gateway.localhost:8447/", false, false, false},
        {"https://open.localhost/", false, true, false},
        {"http://127.0.0.1:8443/community", false, false, false},
    };
    for (const auto& c : cases) {
        const Url url = parsed(c.url);
        EXPECT_EQ(site->owns(url), c.owned) << c.url;
        EXPECT_EQ(site->service(url), c.service) << c.url;
        EXPECT_EQ(site->permitsDownload(url), c.download) << c.url;
    }
    EXPECT_EQ(site->url("/x")->str(), "https://127.0.0.1:8443/x");
    EXPECT_EQ(site->publicLink(parsed("https://127.0.0.1:8443/help?x"))->str(),
              "https://127.0.0.1:8443/help");
}

TEST(Site, NormalisesItsOriginAndKnowsWhetherItIsProduction) {
    struct Case {
        const char* origin;
        const char* normalized;
        const char* serialized;
        bool production;
    };
    const Case cases[] = {
        {"https://ostrel.example", "https://ostrel.example/", "https://ostrel.example", true},
        {"https://ostrel.example/", "https://ostrel.example/", "https://ostrel.example", true},
        {"https://OSTREL.example:443", "https://ostrel.example/", "https://ostrel.example", true},
        {"https://ostrel.example:8443", "https://ostrel.example:8443/", "https://ostrel.example:8443", false},
        {"https://staging.ostrel.example", "https://staging.ostrel.example/",
         "https://staging.ostrel.example", false},
    };
    for (const auto& c : cases) {
        auto site = Site::create(c.origin, productionSettings());
        ASSERT_TRUE(site) << c.origin;
        EXPECT_EQ(site->origin().str(), c.normalized) << c.origin;
        EXPECT_EQ(site->serializedOrigin(), c.serialized) << c.origin;
        EXPECT_EQ(site->isProduction(), c.production) << c.origin;
    }
    EXPECT_EQ(*Site::create("https://ostrel.example", productionSettings()),
              *Site::create("https://OSTREL.example:443/", productionSettings()));
    EXPECT_FALSE(production() == staging());
}

TEST(Site, RefusesMalformedOrigins) {
    for (const char* origin :
         {"http://ostrel.example", "https://ostrel.example/community", "https://u@ostrel.example",
          "https://ostrel.example/?x", "https://ostrel.example/#x", "ostrel.example", "https:ostrel.example",
          "https://", "", "https://ostrel.example\\"}) {
        auto site = Site::create(origin, productionSettings());
        ASSERT_FALSE(site) << origin;
        EXPECT_EQ(site.error().description(), "站点源地址无效：" + std::string(origin));
    }
}

TEST(Site, OnlineIsTheProductionSiteOfTheCurrentSettings) {
    const Site& online = Site::online();
    EXPECT_TRUE(online.isProduction());
    EXPECT_EQ(online, *Site::create(Settings::current().siteOrigin, Settings::current()));
    EXPECT_TRUE(online.owns(*online.url("/community/discover")));
}

} // namespace
} // namespace ostrel
