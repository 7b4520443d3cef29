// A staging site behind a private certificate authority: the web view trusts a certificate that a CA of
// the `trustedCertificates` bundle signed, for the settings' hosts only, and still refuses every other
// certificate error.
#include <memory>
#include <optional>
#include <string>

#include "Browser.h"
#include "support/TestCertificate.h"
#include "support/TestServer.h"
#include "support/TestSettings.h"
#include "webkit/WebKitView.h"

namespace ostrel::testing {
namespace {

using namespace std::chrono_literals;
using testsite::Certificate;

// What the web view reported for one load.
class LoadRecorder final : public WebEngine::Delegate {
public:
    // Both policy decisions allow whatever they are asked, so this delegate never turns a load
    // away itself. A refusal seen in these tests therefore comes from elsewhere, such as the
    // certificate check.
    Policy decideAction(const NavigationAction&) override { return Policy::allow; }
    Policy decideResponse(const NavigationResponse&) override { return Policy::allow; }
    void started() override {}
    void committed() override {}
    void finished() override { loaded = true; }
    void documentLoaded() override {}
    void failed(const LoadError& error) override { failure = error.kind; }
    void terminated() override {}
    void changed() override {}
    void progressed(double) override {}
    void requestedWindow(const NavigationAction&) override {}
    // Dialogs and file requests are answered at once with nothing, so no page is left waiting on
    // this delegate.
    void dialog(const WebEngine::Dialog&, WebEngine::DialogAnswer answer) override { answer(std::nullopt); }
    void chooseFiles(const WebEngine::FileRequest&, WebEngine::FileAnswer answer) override {
        answer(std::nullopt);
    }

    bool loaded = false;
    // Stays empty until `failed` runs, so having a value doubles as the sign that the load ended
    // badly.
    std::optional<LoadError::Kind> failure;
};

// A fatal assertion cannot be used here because the function returns a value. Without a
// certificate there is nothing to return, so the error is reported first and the process then
// aborts.
Certificate made(const Certificate::Request& request) {
    auto certificate = Certificate::create(request);
    if (!certificate) {
        ADD_FAILURE() << certificate.error().description();
        std::abort();
    }
    return std::move(*certificate);
}

Certificate::Request authorityRequest(const std::string& name) {
    return {.authority = true, .commonName = name, .alternativeNames = ""};
}

class PrivateAuthority : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Browser::shared(); } // the toolkit and its main loop

    // Loads `host`'s page from a server whose certificate `staging` signed as `request` says, in a fresh
    // web view whose settings name the server as the site (127.0.0.1) and trust `bundle`; true when the
    // page loaded.
    bool loads(Certificate::Request request, const std::string& host, const test::TestCertificate& bundle) {
        // The request is a copy, so setting its issuer leaves the case table alone. The issuer is
        // a pointer into `staging`, a fixture member that outlives this call.
        request.issuer = &staging.generated();
        const test::TestCertificate served(made(request));
        test::TestServer server(served);
        server.route("/community/discover", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<!doctype html><title>预发布站点</title><h1>预发布站点</h1>",
                                 "text/html; charset=utf-8");
        });
        Settings settings = test::productionSettings();
        settings.siteOrigin = server.origin();
        settings.trustedCertificates = bundle.pemPath().string();
        // The context is built from the settings, so the origin and the bundle path have to be
        // filled in before this.
        auto context = std::make_shared<WebContext>(settings);
        WebKitView view(context);
        LoadRecorder recorder;
        view.setDelegate(&recorder);
        // The host comes from the case and the port from the server. With "localhost" the same
        // server is thus reached under a name that `siteOrigin` does not carry.
        const auto url = "https://" + host + ":" + std::to_string(server.port()) + "/community/discover";
        view.load(*Url::parse(url));
        // Either result ends the wait, so a refused certificate does not use up the 30 seconds.
        EXPECT_TRUE(Browser::until([&] { return recorder.loaded || recorder.failure.has_value(); }, 30s))
            << url;
        // The view was given a pointer to `recorder`, which is declared later and so destroyed
        // first. Detaching happens while both still exist.
        view.detach();
        return recorder.loaded && !recorder.failure;
    }

    // Only `staging` signs server certificates; `stranger` serves purely as a bundle that does not
    // match them.
    const test::TestCertificate staging{made(authorityRequest("Ostrel Staging CA"))};
    const test::TestCertificate stranger{made(authorityRequest("Another CA"))};
};

TEST_F(PrivateAuthority, TrustsACertificateItsAuthoritySignedForTheSettingsHostsOnly) {
    const Certificate::Request valid{};
    Certificate::Request expired;
    expired.notBefore = std::chrono::hours(-48);
    expired.notAfter = std::chrono::hours(-24);
    Certificate::Request otherHost;
    otherHost.commonName = "staging.ostrel.example";
    otherHost.alternativeNames = "DNS:staging.ostrel.example";
    struct Case {
        const char* what;
        Certificate::Request request;
        std::string host;
        const test::TestCertificate& bundle;
        bool loads;
    };
    // The first row is the control. Every other row changes one thing from it, the bundle, the
    // host or the request, so a refusal can be put down to that one thing.
    const Case cases[] = {
        {"the authority is in the bundle", valid, "127.0.0.1", staging, true},
        {"the bundle holds another authority", valid, "127.0.0.1", stranger, false},
        {"the host is not one of the settings' hosts", valid, "localhost", staging, false},
        {"the certificate has expired", expired, "127.0.0.1", staging, false},
        {"the certificate names another host", otherHost, "127.0.0.1", staging, false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        EXPECT_EQ(loads(entry.request, entry.host, entry.bundle), entry.loads);
    }
}

} // namespace
} // namespace ostrel::testing
