// The page bridge with the real web engine on the test site's contract pages: the adapter's reports, the
// checks on every status message, the signed-out reset across windows, the theme report and lookups.
#include <adwaita.h>

#include "Browser.h"
#include "app/Preferences.h"
#include "skills/SkillFinder.h"
#include "ui/WindowPresenter.h"
#include "webkit/WebKitView.h"

namespace ostrel::testing {
namespace {

using namespace std::chrono_literals;

class PageBridge : public ::testing::Test {
protected:
    void TearDown() override { browser.closeAll(); }

    // Signs the shared site session in as `name` and leaves the window on `path`.
    std::shared_ptr<Workspace> signedIn(const std::string& name, const std::string& path) {
        return browser.openOnPath("/account/sign-in?as=" + name + "&return=" + path);
    }

    static std::string path(Workspace& session) {
        auto page = session.web().page();
        return page ? page->path() : std::string();
    }

    Browser& browser = Browser::shared();
};

TEST_F(PageBridge, AdapterReportsTheMainFramesStateOnly) {
    auto session = browser.openOnPath("/community/embedded");
    ASSERT_TRUE(Browser::until([&] { return session->unread() == "2"; }));
    // The frame's own contract state ("8") never reaches the window, whatever it posts.
    Browser::evaluate(*session, "document.getElementById('inner').contentWindow.VemoSite.setUnread('9');"
                                "return 'ok';");
    Browser::post(*session, R"({"badge":"2"})");
    EXPECT_EQ(session->unread(), "2");
}

TEST_F(PageBridge, MessagesWithNonStringValuesOrFromForeignPagesChangeNothing) {
    auto session = browser.openOnPath("/community/messages?unread=3");
    ASSERT_TRUE(Browser::until([&] { return session->unread() == "3"; }));
    Browser::post(*session, R"({"badge":7})");
    Browser::post(*session, R"({"badge":"5","gallery":"yes","draft":1})");
    Browser::post(*session, R"(["badge","6"])");
    EXPECT_EQ(session->unread(), "3");
    EXPECT_FALSE(session->gallery());

    // A foreign document never stays in the main frame (it is left at once), so the status channel's
    // refusal of a foreign page's report is shown by fact in its own tests.
}

TEST_F(PageBridge, CommittedPageStaysTheShownOneWhileTheNextLoads) {
    auto session = browser.openOnPath("/community/messages");
    // The page's own first report may come after its load event; it must not land on top of the test's.
    ASSERT_TRUE(Browser::until([&] { return session->unread() == "3"; }));
    // The next page takes long enough that a loaded machine still posts before it commits.
    session->open(*Site::online().url("/slow?ms=10000"));
    ASSERT_TRUE(Browser::until([&] { return session->loading() && session->url()->path() == "/slow"; }));
    EXPECT_EQ(path(*session), "/community/messages");
    // A message of the shown page during the load still counts.
    Browser::post(*session, R"({"badge":"6"})");
    EXPECT_EQ(session->unread(), "6");
    ASSERT_TRUE(Browser::until([&] { return !session->loading(); }));
    EXPECT_EQ(path(*session), "/slow");
}

TEST_F(PageBridge, ReportWithoutDraftClearsUnsaved) {
    auto session = browser.openOnPath("/community/creator/new/note?text=draft");
    ASSERT_TRUE(Browser::until([&] { return session->unsaved(); }));
    Browser::post(*session, R"({"gallery":"no"})");
    EXPECT_FALSE(session->unsaved());
}

TEST_F(PageBridge, BadgeOfFiveCharactersKeepsThePreviousOne) {
    auto session = browser.openOnPath("/community/messages?unread=12");
    ASSERT_TRUE(Browser::until([&] { return session->unread() == "12"; }));
    Browser::post(*session, R"({"badge":"12345"})");
    EXPECT_EQ(session->unread(), "12");
    Browser::evaluate(*session, "VemoSite.setUnread('99+'); return 'ok';");
    EXPECT_TRUE(Browser::until([&] { return session->unread() == "99+"; }));
}

TEST_F(PageBridge, GalleryAndOperationsEntryFollowThePage) {
    auto session = browser.openOnPath("/community/post/gallery_1");
    ASSERT_TRUE(Browser::until([&] { return !session->loading(); }));
    Browser::evaluate(*session, "VemoSite.openGallery(); return 'ok';");
    ASSERT_TRUE(Browser::until([&] { return session->gallery(); }));
    EXPECT_FALSE(session->swipe());
    Browser::evaluate(*session, "VemoSite.closeGallery(); return 'ok';");
    ASSERT_TRUE(Browser::until([&] { return !session->gallery(); }));

    auto admin = signedIn("admin", "/admin/overview");
    EXPECT_TRUE(Browser::until([&] { return admin->showsOperationsEntry(); }));
    signedIn("alice", "/community/messages");
}

TEST_F(PageBridge, AccountSwitchReloadsEveryOtherWindowOnly) {
    auto reporting = signedIn("alice", "/community/messages");
    auto other = browser.openOnPath("/community/messages");
    ASSERT_TRUE(Browser::until([&] { return reporting->unread() == "3" && other->unread() == "3"; }));
    Browser::evaluate(*other, "window.marker = 'kept'; return 'ok';");
    int discoverLoads = browser.site().requests("/community/discover");

    // Ordinary full loads in one window are no change of account.
    for (int load = 0; load < 10; ++load) {
        int before = browser.site().requests("/community/messages");
        reporting->reload();
        ASSERT_TRUE(Browser::until([&] {
            return browser.site().requests("/community/messages") > before && !reporting->loading();
        }));
    }
    Browser::post(*reporting, R"({"badge":"3"})");
    EXPECT_EQ(Browser::evaluate(*other, "return window.marker;"), "kept");
    EXPECT_EQ(browser.site().requests("/community/discover"), discoverLoads);

    int cancelled = browser.transfersCancelled;
    other->show(Panel::downloads);
    reporting->open(*Site::online().url("/account/sign-in?as=bob&return=/community/messages"));
    ASSERT_TRUE(Browser::until([&] { return path(*other) == "/community/discover" && !other->loading(); }));
    EXPECT_FALSE(other->panel());
    EXPECT_GT(browser.transfersCancelled, cancelled);
    EXPECT_EQ(path(*reporting), "/community/messages");
    EXPECT_EQ(browser.site().requests("/community/discover"), discoverLoads + 1);

    // Signing out is a change of account too.
    other->go("/community/messages");
    ASSERT_TRUE(Browser::until([&] { return path(*other) == "/community/messages" && !other->loading(); }));
    reporting->open(*Site::online().url("/account/sign-out?return=/community/messages"));
    ASSERT_TRUE(Browser::until([&] { return path(*other) == "/community/discover" && !other->loading(); }));
    EXPECT_EQ(browser.site().requests("/community/discover"), discoverLoads + 2);

    // So is an account switched by the page's script, without a new document.
    other->go("/community/messages");
    ASSERT_TRUE(Browser::until([&] { return path(*other) == "/community/messages" && !other->loading(); }));
    Browser::evaluate(*reporting, "VemoSite.switchAccount('carol'); return 'ok';");
    ASSERT_TRUE(Browser::until([&] { return path(*other) == "/community/discover" && !other->loading(); }));
    EXPECT_EQ(browser.site().requests("/community/discover"), discoverLoads + 3);
}

TEST_F(PageBridge, ThemeReportWhileLoadingIsIgnoredAndAfterwardsSwitchesEverything) {
    Preferences::shared().setTheme("system");
    auto reporting = browser.openOnPath("/community/messages");
    auto other = browser.openOnPath("/community/messages");

    reporting->open(*Site::online().url("/slow?ms=10000"));
    ASSERT_TRUE(Browser::until([&] { return reporting->loading(); }));
    Browser::post(*reporting, R"({"theme":"dark"})");
    EXPECT_EQ(Preferences::shared().theme(), "system");
    ASSERT_TRUE(Browser::until([&] { return !reporting->loading(); }));

    reporting->open(*Site::online().url("/community/messages"));
    ASSERT_TRUE(
        Browser::until([&] { return path(*reporting) == "/community/messages" && !reporting->loading(); }));
    Browser::post(*reporting, R"({"theme":"dark"})");
    EXPECT_EQ(Preferences::shared().theme(), "dark");
    EXPECT_TRUE(adw_style_manager_get_dark(adw_style_manager_get_default()));
    for (auto* session : {reporting.get(), other.get()}) {
        EXPECT_TRUE(Browser::until(
            [&] {
                return Browser::evaluate(*session, "return document.documentElement.dataset.theme;") ==
                       "dark";
            },
            5s))
            << (session == reporting.get() ? "reporting " : "other ")
            << Browser::evaluate(*session,
                                 "return location.href + ' ' + document.documentElement.dataset.theme;");
    }
    // The user choosing a theme on the page is reported by the adapter.
    Browser::evaluate(*other, "VemoTheme.setPreference('light'); return 'ok';");
    EXPECT_TRUE(Browser::until([] { return Preferences::shared().theme() == "light"; }));
    Preferences::shared().setTheme("system");
}

TEST_F(PageBridge, LookupWithAnIdContainingASpaceOpensTheSkillsPanelWithTheQueryOnly) {
    auto session = browser.openOnPath("/community/skills/meeting-notes?resource=bad%20id");
    Browser::evaluate(*session, "document.getElementById('find-skill').click(); return 'ok';");
    ASSERT_TRUE(Browser::until([&] { return session->panel() == Panel::skills; }));
    ASSERT_NE(session->skillFinder(), nullptr);
    EXPECT_EQ(*session->skillFinder()->query(), "会议纪要");
    EXPECT_FALSE(session->skillFinder()->selected()->has_value());
    EXPECT_EQ(path(*session), "/community/skills/meeting-notes");

    session->show(std::nullopt);
    session->open(*Site::online().url("/community/skills/meeting-notes"));
    ASSERT_TRUE(Browser::until([&] { return !session->loading() && session->ready(); }));
    Browser::evaluate(*session, "document.getElementById('find-skill').click(); return 'ok';");
    ASSERT_TRUE(Browser::until([&] { return session->panel() == Panel::skills; }));
    EXPECT_EQ(session->skillFinder()->selected()->value_or(""), "meeting-notes");
}

TEST_F(PageBridge, CloseGuardAsksWhenTheEditorReportsUnsavedInput) {
    auto session = browser.openOnPath("/community/creator/new/note");
    EXPECT_FALSE(session->unsaved());
    Browser::evaluate(*session, "const editor = document.getElementById('editor'); editor.value = '新的想法';"
                                "editor.dispatchEvent(new Event('input', {bubbles: true})); return 'ok';");
    ASSERT_TRUE(Browser::until([&] { return session->unsaved(); }));
    auto* window = dynamic_cast<WindowPresenter*>(session->window().get());
    ASSERT_NE(window, nullptr);
    gtk_window_close(window->gtkWindow());
    AdwMessageDialog* question = nullptr;
    ASSERT_TRUE(Browser::until([&] {
        GListModel* windows = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
            g_autoptr(GObject) item = G_OBJECT(g_list_model_get_item(windows, i));
            if (ADW_IS_MESSAGE_DIALOG(item) && gtk_widget_get_visible(GTK_WIDGET(item))) {
                question = ADW_MESSAGE_DIALOG(item);
            }
        }
        return question != nullptr;
    }));
    EXPECT_STREQ(adw_message_dialog_get_heading(question), "还有未发送或未保存的输入");
    adw_message_dialog_response(question, "first");
    gtk_window_close(GTK_WINDOW(question));
    EXPECT_EQ(browser.app().sessions().size(), 1u);
}

} // namespace
} // namespace ostrel::testing

namespace ostrel::testing {
namespace {

// Forms and images named after document lookups replace them on `document` in every world; the adapter
// took its own before the page was parsed, so the badge and the unsaved draft still reach the window.
TEST_F(PageBridge, ElementsNamedAfterTheDocumentsLookupsStopNoReport) {
    auto messages = browser.openOnPath("/community/messages?unread=3&clobber=1");
    ASSERT_EQ(Browser::script(*messages, "return document.querySelector instanceof HTMLFormElement;"), true)
        << "the page replaced the lookup";
    EXPECT_TRUE(Browser::until([&] { return messages->unread() == "3"; }));
    auto draft = browser.openOnPath("/community/creator/new/note?text=draft&clobber=1");
    EXPECT_TRUE(Browser::until([&] { return draft->unsaved(); }));
}

} // namespace
} // namespace ostrel::testing
