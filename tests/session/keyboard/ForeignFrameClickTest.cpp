// A person's clicks in foreign frames framed inside site pages, with the real engine: they start no
// sign-in and leave no blank page.
#include <chrono>
#include <vector>

#include "Browser.h"
#include "Input.h"
#include "webkit/WebKitView.h"

namespace ostrel::testing {
namespace {

using namespace std::chrono_literals;

class ClickedFrame : public ::testing::Test {
protected:
    void TearDown() override { Browser::shared().closeAll(); }

    // Waits until the framed page of the open site page has reported `text`.
    bool reported(Workspace& session, const std::string& text) {
        return Browser::until([&] {
            return Browser::script(session, "return window.framesLoaded.includes('" + text + "');") == true;
        });
    }

    Browser& browser = Browser::shared();
};

// A person's click in the foreign frame, which covers the whole site page.
void clickFrame(Workspace& session) {
    auto* view = dynamic_cast<WebKitView*>(&session.web());
    ASSERT_NE(view, nullptr);
    input::click(view->widget(), gtk_widget_get_width(view->widget()) / 2.0,
                 gtk_widget_get_height(view->widget()) / 2.0);
}

class ForeignFrameClick : public ClickedFrame, public ::testing::WithParamInterface<const char*> {};

TEST_P(ForeignFrameClick, StartsNoSignIn) {
    std::string path = std::string("/embed/") + GetParam();
    auto session = browser.openOnPath(path);
    ASSERT_TRUE(reported(*session, "ready"));
    clickFrame(*session);
    ASSERT_TRUE(reported(*session, "clicked"));
    // Refused at the request (a link), at the response (an assigned location) or never asked for (a
    // window the engine opens without a navigation decision); none of them shows the page.
    Browser::until([&] { return session->notice().has_value(); }, 3s);
    Browser::until([&] { return Browser::settled(*session); });
    EXPECT_EQ(session->url()->path(), path);
    EXPECT_EQ(session->notice().value_or("此链接未在应用内打开"), "此链接未在应用内打开");
    EXPECT_EQ(browser.app().sessions().size(), 1u);
    EXPECT_TRUE(browser.opened().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ForeignFrameClick,
                         ::testing::Values("top-signin", "blank-signin", "top-location-signin",
                                           "open-signin"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

// Records the web view's file chooser requests, whoever answers them: whether each allows several files.
class FileChooserRequests {
public:
    FileChooserRequests()
        : signal_(g_signal_lookup("run-file-chooser", WEBKIT_TYPE_WEB_VIEW)),
          hook_(g_signal_add_emission_hook(
              signal_, 0,
              +[](GSignalInvocationHint*, guint, const GValue* values, gpointer data) -> gboolean {
                  auto* request = WEBKIT_FILE_CHOOSER_REQUEST(g_value_get_object(&values[1]));
                  static_cast<std::vector<bool>*>(data)->push_back(
                      webkit_file_chooser_request_get_select_multiple(request));
                  return TRUE;
              },
              &several_, nullptr)) {}
    ~FileChooserRequests() { g_signal_remove_emission_hook(signal_, hook_); }
    FileChooserRequests(const FileChooserRequests&) = delete;
    FileChooserRequests& operator=(const FileChooserRequests&) = delete;

    const std::vector<bool>& several() const { return several_; }

private:
    std::vector<bool> several_;
    guint signal_;
    gulong hook_;
};

class ForeignFrameFileChooser : public ClickedFrame, public ::testing::WithParamInterface<const char*> {};

// The foreign frame's inputs take one file. Then the site page's own input, which takes several, is
// clicked: its request follows any the frame made, and shows that the site page still has its chooser.
TEST_P(ForeignFrameFileChooser, OpensNothingWhileTheSitePageStillDoes) {
    auto session = browser.openOnPath(std::string("/embed/") + GetParam());
    ASSERT_TRUE(reported(*session, "ready"));
    FileChooserRequests requests;
    clickFrame(*session);
    ASSERT_TRUE(reported(*session, "clicked"));
    ASSERT_EQ(Browser::script(*session,
                              "document.querySelector('iframe').remove();"
                              "const input = document.body.appendChild(document.createElement('input'));"
                              "input.type = 'file'; input.multiple = true;"
                              "input.style.cssText = 'position:fixed;inset:0;width:100%;height:100%';"
                              "return true;"),
              true);
    clickFrame(*session);
    ASSERT_TRUE(Browser::until([&] { return !requests.several().empty(); }));
    EXPECT_EQ(requests.several(), std::vector<bool>{true});
    GtkWindow* chooser = nullptr;
    ASSERT_TRUE(Browser::until([&] {
        return (chooser = Browser::toplevel([](GtkWindow* w) { return GTK_IS_FILE_CHOOSER(w); })) != nullptr;
    }));
    gtk_window_close(chooser);
}

INSTANTIATE_TEST_SUITE_P(Cases, ForeignFrameFileChooser,
                         ::testing::Values("file-input", "file-picker", "shadow-file-input"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

TEST_F(ClickedFrame, BlankPageClickedInAForeignFrameLeavesThePageOnTheSite) {
    auto session = browser.openOnPath("/embed/top-blank");
    ASSERT_TRUE(reported(*session, "ready"));
    clickFrame(*session);
    ASSERT_TRUE(Browser::until([&] {
        return session->url() && session->url()->path() == "/embed/top-blank" && Browser::settled(*session) &&
               Browser::script(*session, "return document.querySelector('h1') !== null;") == true;
    }));
    EXPECT_FALSE(session->notice());
}

} // namespace
} // namespace ostrel::testing

namespace ostrel::testing {
namespace {

// What a person's click on a link does when a site page itself offers it.
enum class Opens { window, mail, browser, download, nothing };

struct LinkCase {
    const char* name;
    Opens onTheSitePage;
};

class FrameLink : public ClickedFrame, public ::testing::WithParamInterface<LinkCase> {
protected:
    void SetUp() override { Transfers::shared().cancelAllAndClear(); }
    void TearDown() override {
        Transfers::shared().cancelAllAndClear();
        ClickedFrame::TearDown();
    }

    // What came of the click, once the engine had time to act on it.
    Opens outcome(std::size_t windowsBefore) {
        Browser::until(
            [&] {
                return browser.app().sessions().size() > windowsBefore || !browser.opened().empty() ||
                       !Transfers::shared().items()->empty();
            },
            3s);
        if (browser.app().sessions().size() > windowsBefore) {
            return Opens::window;
        }
        if (!Transfers::shared().items()->empty()) {
            return Opens::download;
        }
        if (!browser.opened().empty()) {
            return browser.opened().front().starts_with("mailto:") ? Opens::mail : Opens::browser;
        }
        return Opens::nothing;
    }
};

// In a foreign frame inside a site page the link opens nothing, whether or not it sends a Referer; on the
// site page itself the same link still does what it asks.
TEST_P(FrameLink, OpensNothingFromAForeignFrameButWorksOnTheSitePage) {
    const std::string framed = std::string("/embed/") + GetParam().name;
    auto session = browser.openOnPath(framed);
    ASSERT_TRUE(reported(*session, "ready"));
    clickFrame(*session);
    ASSERT_TRUE(reported(*session, "clicked"));
    EXPECT_EQ(outcome(1), Opens::nothing);
    Browser::until([&] { return Browser::settled(*session); });
    EXPECT_EQ(session->url()->path(), framed);
    browser.closeAll();
    Transfers::shared().cancelAllAndClear();

    if (GetParam().onTheSitePage == Opens::nothing) {
        return;
    }
    auto own = browser.openOnPath(std::string("/hostile/") + GetParam().name);
    ASSERT_TRUE(Browser::until([&] {
        return Browser::script(*own, "const t = document.body.firstElementChild;"
                                     "return t !== null && t.style.position === 'fixed';") == true;
    }));
    clickFrame(*own);
    EXPECT_EQ(outcome(1), GetParam().onTheSitePage);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameLink,
                         ::testing::Values(LinkCase{"blank-site", Opens::window},
                                           LinkCase{"base-blank-site", Opens::window},
                                           LinkCase{"mailto", Opens::mail},
                                           LinkCase{"noreferrer-web", Opens::browser},
                                           LinkCase{"noreferrer-signin", Opens::nothing},
                                           LinkCase{"noreferrer-download", Opens::download},
                                           LinkCase{"open-flood", Opens::window}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::erase(name, '-');
                             return name;
                         });

// A foreign frame's click locks no pointer and gets no desktop notifications; the site's pages need neither.
TEST_F(ClickedFrame, ForeignFrameGetsNoPermission) {
    for (const char* path : {"/embed/permissions", "/hostile/permissions"}) {
        auto session = browser.openOnPath(path);
        if (std::string_view(path).starts_with("/hostile/")) {
            // The page is its own top frame: what it reports goes to itself.
            ASSERT_TRUE(Browser::until([&] {
                return Browser::script(*session,
                                       "const t = document.body.firstElementChild;"
                                       "if (t === null || t.style.position !== 'fixed') return false;"
                                       "window.framesLoaded = window.framesLoaded || [];"
                                       "addEventListener('message', (e) => framesLoaded.push(e.data));"
                                       "return true;") == true;
            }));
        } else {
            ASSERT_TRUE(reported(*session, "ready")) << path;
        }
        clickFrame(*session);
        ASSERT_TRUE(reported(*session, "clicked")) << path;
        EXPECT_TRUE(reported(*session, "lock:refused")) << path;
        EXPECT_TRUE(reported(*session, "notify:denied")) << path;
        EXPECT_FALSE(
            Browser::script(*session, "return window.framesLoaded.includes('lock:true');").value_or(true))
            << path;
        browser.closeAll();
    }
}

// One click whose script asks for forty windows of a site page opens one, on the site page itself too.
TEST_F(ClickedFrame, OneClickOpensAtMostOneWindow) {
    auto own = browser.openOnPath("/hostile/open-flood");
    ASSERT_TRUE(Browser::until([&] {
        return Browser::script(*own, "const t = document.body.firstElementChild;"
                                     "return t !== null && t.style.position === 'fixed';") == true;
    }));
    clickFrame(*own);
    ASSERT_TRUE(Browser::until([&] { return browser.app().sessions().size() == 2; }));
    // Whatever else was asked for has come by the time the new window's page has loaded.
    ASSERT_TRUE(Browser::until(
        [&] {
            return std::ranges::all_of(browser.app().sessions(),
                                       [](const auto& entry) { return Browser::settled(*entry.second); });
        },
        60s));
    Browser::drain();
    EXPECT_EQ(browser.app().sessions().size(), 2u);
}

} // namespace
} // namespace ostrel::testing
