// Foreign pages framed inside a site page, and pages that stall, flood or redirect, with the real engine.
#include <fstream>

#include "Browser.h"
#include "webkit/WebKitView.h"

namespace ostrel::testing {
namespace {

using namespace std::chrono_literals;

class HostilePage : public ::testing::Test {
protected:
    void TearDown() override { Browser::shared().closeAll(); }

    // Waits until the framed page of the open site page has reported `text`.
    bool reported(Workspace& session, const std::string& text) {
        return Browser::until([&] {
            return Browser::script(session, "return window.framesLoaded.includes(" + quoted(text) + ");") ==
                   true;
        });
    }
    static std::string quoted(const std::string& text) { return "'" + text + "'"; }

    // Counts the print requests of a window's page, stopping each before the print dialog would appear.
    struct PrintCount {
        explicit PrintCount(Workspace& session) : view(dynamic_cast<WebKitView&>(session.web()).view()) {
            handler = g_signal_connect(view, "print",
                                       G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation*, gpointer data) {
                                           ++*static_cast<int*>(data);
                                           return TRUE;
                                       }),
                                       &count);
        }
        ~PrintCount() { g_signal_handler_disconnect(view, handler); }
        PrintCount(const PrintCount&) = delete;
        PrintCount& operator=(const PrintCount&) = delete;

        WebKitWebView* view;
        gulong handler = 0;
        int count = 0;
    };

    Browser& browser = Browser::shared();
};

TEST_F(HostilePage, JavascriptChildOfAForeignFramePromptsNothing) {
    auto session = browser.openOnPath("/embed/js-prompt");
    ASSERT_TRUE(reported(*session, "prompt:null")) << "the prompt did not answer as dismissed";
    EXPECT_EQ(Browser::openQuestion(), nullptr);
}

TEST_F(HostilePage, JavascriptChildOfAForeignFrameCannotFloodAlerts) {
    auto session = browser.openOnPath("/embed/js-alert-flood");
    ASSERT_TRUE(reported(*session, "flood:done"));
    EXPECT_EQ(Browser::openQuestion(), nullptr);
}

TEST_F(HostilePage, ForeignFrameCannotRestoreItsDialogs) {
    auto session = browser.openOnPath("/embed/restore");
    ASSERT_TRUE(reported(*session, "restore:undefined:false"));
    EXPECT_EQ(Browser::openQuestion(), nullptr);
}

TEST_F(HostilePage, ForeignFramePrintShowsNothingWhileTheSitePagePrints) {
    auto session = browser.openOnPath("/embed/print");
    PrintCount prints(*session);
    ASSERT_TRUE(reported(*session, "print:done"));
    EXPECT_EQ(prints.count, 0);
    ASSERT_EQ(Browser::script(*session, "window.print(); return true;"), true);
    EXPECT_TRUE(Browser::until([&] { return prints.count == 1; }));
}

} // namespace
} // namespace ostrel::testing

namespace ostrel::testing {
namespace {

TEST_F(HostilePage, PageStalledAfterItsHeadersTimesOutAfterAMinuteOfSilence) {
    auto session = browser.openOnPath("/community/discover");
    session->open(*Site::online().url("/stalled-body"));
    ASSERT_TRUE(Browser::until([&] {
        return session->url() && session->url()->path() == "/stalled-body" &&
               Browser::script(*session, "return document.querySelector('h1') !== null;") == true;
    })) << "the start of the body did not arrive";
    // Whatever the engine still reports arrives before the clock moves.
    Browser::until([] { return false; }, 1s);
    browser.clock().advance(59s);
    EXPECT_FALSE(session->failure());
    browser.clock().advance(1s);
    EXPECT_EQ(session->failure().value_or(""), "连接超时，请稍后重试。");
    ASSERT_TRUE(Browser::until([&] { return !session->loading(); }));
    EXPECT_EQ(session->failure().value_or(""), "连接超时，请稍后重试。");
}

TEST_F(HostilePage, FirstPageWithAStalledImageEndsItsCover) {
    auto session = browser.app().openWindow(Site::online().url("/stalled-image"));
    ASSERT_TRUE(session);
    ASSERT_TRUE(Browser::until([&] {
        return session->url() && Browser::script(*session, "return document.readyState === 'interactive' && "
                                                           "document.querySelector('img') !== null;") == true;
    }));
    Browser::until([] { return false; }, 1s);
    EXPECT_FALSE(session->ready());
    browser.clock().advance(60s);
    EXPECT_TRUE(session->ready());
    ASSERT_TRUE(Browser::until([&] { return !session->loading(); }));
    EXPECT_FALSE(session->failure());
    EXPECT_EQ(session->url()->path(), "/stalled-image");
}

} // namespace
} // namespace ostrel::testing

namespace ostrel::testing {
namespace {

// The test site's sign-in page: GitHub's sign-in path on the host the settings name for GitHub.
std::string signIn(Browser& browser) {
    return browser.site().foreignOrigin() + "/login";
}

TEST_F(HostilePage, DroppedSignInAddressLoadsNothing) {
    auto session = browser.openOnPath("/community/discover");
    // A dropped address reaches the engine as a load that no page started: no Referer, no source frame.
    session->web().load(*Url::parse(signIn(browser)));
    ASSERT_TRUE(Browser::until([&] { return session->notice().has_value() && Browser::settled(*session); }));
    EXPECT_EQ(*session->notice(), "此链接未在应用内打开");
    EXPECT_EQ(session->url()->path(), "/community/discover");
}

TEST_F(HostilePage, SitePageSignInLinkStillWorks) {
    auto session = browser.openOnPath("/embed/print");
    ASSERT_EQ(Browser::script(*session, "document.getElementById('signin').click(); return true;"), true);
    ASSERT_TRUE(Browser::until([&] {
        return session->url() && session->url()->str() == signIn(browser) && Browser::settled(*session);
    }));
    EXPECT_EQ(browser.site().requests("/login"), 1);
    EXPECT_FALSE(session->notice());
}

} // namespace
} // namespace ostrel::testing

namespace ostrel::testing {
namespace {

// Resident memory of this process (the application), in megabytes.
long residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) {
            return std::stol(line.substr(6)) / 1024;
        }
    }
    return 0;
}

// WebKitGTK keeps a snapshot of the page (about 0.7 MB here) for every history entry while swipe
// gestures are on; a page pushing history for a minute grew this process by 400 MB before the bound.
TEST_F(HostilePage, HistoryFloodForAMinuteKeepsMemoryBounded) {
    auto session = browser.openOnPath("/community/discover");
    long before = residentMegabytes();
    session->open(*Site::online().url("/push-flood"));
    int changes = 0;
    auto watch = session->pageState().url.observe([&](const std::optional<Url>&) { ++changes; });
    Browser::until([] { return false; }, 60s);
    long grown = residentMegabytes() - before;
    RecordProperty("grownMegabytes", static_cast<int>(grown));
    RecordProperty("addressChanges", changes);
    EXPECT_GT(changes, 300) << "the page did not flood its history";
    EXPECT_LT(grown, 80) << changes << " address changes";
    EXPECT_FALSE(session->swipe());
}

} // namespace
} // namespace ostrel::testing

namespace ostrel::testing {
namespace {

// A redirect into the file system, in the main frame or in a foreign frame, gets the page's web process
// ended by the engine before any decision is asked. Retrying must not load the page that did it again.
class FileRedirect : public HostilePage, public ::testing::WithParamInterface<const char*> {};

TEST_P(FileRedirect, EndsThePageAndTheRetryReturnsToTheLastGoodPage) {
    auto session = browser.openOnPath("/community/topics");
    const std::string hostile = GetParam();
    session->open(*session->site().url(hostile));
    ASSERT_TRUE(Browser::until([&] { return session->failure().has_value(); }));
    EXPECT_EQ(*session->failure(), "此页面已停止响应，请重新载入。");
    const int loads = browser.site().requests(hostile);
    session->reload();
    ASSERT_TRUE(Browser::until([&] { return !session->failure() && Browser::settled(*session); }));
    EXPECT_EQ(session->url()->path(), "/community/topics");
    EXPECT_EQ(browser.site().requests(hostile), loads);
}

INSTANTIATE_TEST_SUITE_P(Frames, FileRedirect, ::testing::Values("/to-file", "/embed/file-redirect"),
                         [](const auto& info) {
                             return std::string(info.index == 0 ? "MainFrame" : "ForeignFrame");
                         });

} // namespace
} // namespace ostrel::testing

namespace ostrel::testing {
namespace {

TEST_F(HostilePage, ForeignFramePrintsNothingThroughTheEditingCommand) {
    auto session = browser.openOnPath("/embed/exec-print");
    PrintCount prints(*session);
    // Neither the frame nor its blank child prints, and neither says it could.
    EXPECT_TRUE(reported(*session, "exec:false:false:false:false:false"))
        << Browser::evaluate(*session, "return window.framesLoaded.join(' ');");
    EXPECT_EQ(prints.count, 0);
    ASSERT_EQ(Browser::script(*session, "window.print(); return true;"), true);
    EXPECT_TRUE(Browser::until([&] { return prints.count == 1; }));
}

// Without a click, a foreign frame saves no site file, neither in itself nor in a child, and cannot replace
// the site page it sits in with another one. (The site page's own links still save: the download tests.)
TEST_F(HostilePage, ForeignFrameSavesNothingAndKeepsTheSitePage) {
    Transfers::shared().cancelAllAndClear();
    int asked = 0;
    browser.chooseDestination = [&](Workspace&, const std::string&, Transfers::Answer answer) {
        ++asked;
        answer(std::nullopt);
    };
    const int before = browser.site().requests("/downloads/file");
    auto session = browser.openOnPath("/embed/frame-downloads");
    ASSERT_TRUE(reported(*session, "framed"));
    // Both responses were decided once the server has answered both requests.
    ASSERT_TRUE(Browser::until([&] { return browser.site().requests("/downloads/file") >= before + 2; }))
        << browser.site().requests("/downloads/file") - before << " "
        << Browser::evaluate(*session, "return window.framesLoaded.join(' ');");
    Browser::until([&] { return Browser::settled(*session); });
    Browser::drain();
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(Transfers::shared().items()->empty());
    browser.closeAll();

    const int topics = browser.site().requests("/community/topics");
    auto framed = browser.openOnPath("/embed/top-site");
    ASSERT_TRUE(reported(*framed, "assigning"));
    ASSERT_TRUE(Browser::until([&] { return browser.site().requests("/community/topics") > topics; }));
    Browser::until([&] { return Browser::settled(*framed); });
    Browser::drain();
    EXPECT_EQ(framed->url()->path(), "/embed/top-site");
    EXPECT_EQ(framed->notice().value_or(""), "此链接未在应用内打开");
    browser.chooseDestination = nullptr;
    Transfers::shared().cancelAllAndClear();
}

// The first widget under `widget` whose type name contains `part`.
GtkWidget* widgetOfType(GtkWidget* widget, std::string_view part) {
    if (std::string_view(G_OBJECT_TYPE_NAME(widget)).find(part) != std::string_view::npos) {
        return widget;
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (GtkWidget* found = widgetOfType(child, part)) {
            return found;
        }
    }
    return nullptr;
}

// A foreign frame's password question (its realm posing as the site's sign-in) is refused without any
// dialog; the site's own is asked in the window's own dialog, which names the host, and signs in.
TEST_F(HostilePage, OnlyTheSiteAsksForAPasswordAndInTheWindowsOwnDialog) {
    int asked = 0;
    // The signal exists once the class does, which the first window would make only later.
    gpointer viewClass = g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
    guint signal = g_signal_lookup("authenticate", WEBKIT_TYPE_WEB_VIEW);
    ASSERT_NE(signal, 0U);
    gulong hook = g_signal_add_emission_hook(
        signal, 0,
        +[](GSignalInvocationHint*, guint, const GValue*, gpointer data) -> gboolean {
            ++*static_cast<int*>(data);
            return TRUE;
        },
        &asked, nullptr);
    auto session = browser.openOnPath("/embed/auth");
    auto* view = dynamic_cast<WebKitView*>(&session->web());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(Browser::until([&] { return asked == 1; }));
    // Refused, the frame shows the server's own page and the site page is ready (no loading cover).
    EXPECT_TRUE(Browser::until([&] { return Browser::settled(*session); }));
    EXPECT_EQ(Browser::openQuestion(), nullptr);
    EXPECT_EQ(widgetOfType(view->widget(), "Authentication"), nullptr) << "the engine's own dialog";

    session->open(*Site::online().url("/hostile/auth"));
    AdwMessageDialog* question = nullptr;
    ASSERT_TRUE(Browser::until([&] { return (question = Browser::openQuestion()) != nullptr; }));
    EXPECT_STREQ(adw_message_dialog_get_heading(question), "登录");
    EXPECT_EQ(std::string(adw_message_dialog_get_body(question)), "127.0.0.1 要求输入用户名和密码。");
    GtkWidget* password = widgetOfType(GTK_WIDGET(question), "GtkPasswordEntry");
    GtkWidget* user = widgetOfType(GTK_WIDGET(question), "GtkEntry");
    ASSERT_NE(user, nullptr);
    ASSERT_NE(password, nullptr);
    gtk_editable_set_text(GTK_EDITABLE(user), "alice");
    gtk_editable_set_text(GTK_EDITABLE(password), "secret");
    Browser::choose(question, "sign-in");
    EXPECT_TRUE(Browser::until([&] {
        return Browser::settled(*session) &&
               Browser::evaluate(*session, "return document.querySelector('h1')?.textContent ?? '';") ==
                   "已登录";
    }));
    g_signal_remove_emission_hook(signal, hook);
    g_type_class_unref(viewClass);
}

} // namespace
} // namespace ostrel::testing
