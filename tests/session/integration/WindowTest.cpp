// The window with the real web engine: find, notices, the user agent and the close guard.
#include <adwaita.h>

#include "Browser.h"
#include "webkit/WebKitView.h"

namespace ostrel::testing {
namespace {

using namespace std::chrono_literals;

// The browser is shared by all the tests, so each one closes its windows at the end. The tests
// that count sessions or take the first entry of the map rely on starting with none.
class Window : public ::testing::Test {
protected:
    void TearDown() override { Browser::shared().closeAll(); }
    Browser& browser = Browser::shared();
};

const auto openQuestion = &Browser::openQuestion;
const auto choose = &Browser::choose;

TEST_F(Window, FindForAnAbsentWordSetsNoMatch) {
    auto session = browser.openOnPath("/community/discover");
    session->beginFind();
    session->setSearchText("并不存在的词语");
    session->find(false);
    // The search result arrives through the main loop, so the flag is waited for instead of being
    // read right after `find`.
    ASSERT_TRUE(Browser::until([&] { return session->noMatch(); }));
    // A word that is on the page must clear the flag again, which shows that it follows the latest
    // search.
    session->setSearchText("精选");
    session->find(false);
    ASSERT_TRUE(Browser::until([&] { return !session->noMatch(); }));
    session->endFind();
    EXPECT_FALSE(session->finding());
}

// The clock is moved by hand, so the limits are exact. The first notice starts at 0 ms and would
// end at 2800 ms; the second starts at 1000 ms and must last until 3800 ms. The check at 3799 ms
// lies beyond the first one's end, so a timer left over from it would show up by having removed
// the second.
TEST_F(Window, SecondOfTwoNoticesOneSecondApartStaysForItsFullTime) {
    auto session = browser.openOnPath("/community/discover");
    session->notify("第一条");
    browser.clock().advance(1000ms);
    session->notify("第二条");
    browser.clock().advance(2799ms);
    EXPECT_EQ(session->notice().value_or(""), "第二条");
    browser.clock().advance(1ms);
    EXPECT_FALSE(session->notice());
}

TEST_F(Window, UserAgentCarriesTheApplicationToken) {
    auto session = browser.openOnPath("/community/discover");
    // The token has to be the very last part of the user agent, with a space before it.
    EXPECT_EQ(Browser::script(*session, "return navigator.userAgent.endsWith(' VemoOstrelMac/2.0');"), true);
    EXPECT_EQ(session->title(), "发现");
    auto* window = dynamic_cast<WindowPresenter*>(session->window().get());
    ASSERT_NE(window, nullptr);
    // The window's title is the session's title followed by the application's name, while the
    // session itself holds only the page's part.
    EXPECT_STREQ(gtk_window_get_title(window->gtkWindow()), "发现 · 维莫奥屿");
}

TEST_F(Window, CloseGuardWithUnsavedInputAsksFirst) {
    auto session = browser.openOnPath("/community/discover");
    // Sessions are keyed by number and only one is open, so the first entry is this one. The
    // number is kept because it is needed after the session has left the map.
    auto number = browser.app().sessions().begin()->first;
    session->setUnsaved(true);

    browser.app().requestClose(number);
    AdwMessageDialog* question = nullptr;
    // The predicate stores the dialog as it finds it, so once the wait succeeds `question` points
    // at the open dialog.
    ASSERT_TRUE(Browser::until([&] { return (question = openQuestion()) != nullptr; }));
    EXPECT_STREQ(adw_message_dialog_get_heading(question), "还有未发送或未保存的输入");
    EXPECT_STREQ(adw_message_dialog_get_body(question),
                 "离开后，未保存的输入可能丢失。已经保存的任务可以从工作台继续。");
    EXPECT_STREQ(adw_message_dialog_get_response_label(question, "first"), "留在这里");
    EXPECT_STREQ(adw_message_dialog_get_response_label(question, "second"), "放弃输入");
    choose(question, "first");
    // The answered dialog must be gone before the next close request, or the following wait could
    // pick it up again and take it for a new question.
    ASSERT_TRUE(Browser::until([] { return openQuestion() == nullptr; }));
    EXPECT_TRUE(browser.app().sessions().contains(number));
    EXPECT_TRUE(session->window());

    // Staying does not clear the unsaved state, so a second request has to ask again.
    browser.app().requestClose(number);
    ASSERT_TRUE(Browser::until([&] { return (question = openQuestion()) != nullptr; }));
    choose(question, "second");
    ASSERT_TRUE(Browser::until([&] { return !browser.app().sessions().contains(number); }));
    // The test's own shared pointer keeps the session alive after the application drops it, so its
    // closed state and its missing window can still be read.
    EXPECT_TRUE(session->closed());
    EXPECT_FALSE(session->window());
}

TEST_F(Window, ClosingWithoutUnsavedInputAsksNothing) {
    auto session = browser.openOnPath("/community/discover");
    auto number = browser.app().sessions().begin()->first;
    browser.app().requestClose(number);
    ASSERT_TRUE(Browser::until([&] { return browser.app().sessions().empty(); }));
    // Checked only once the session is gone: a guard that asked would have held the close back,
    // and the wait above would have failed.
    EXPECT_EQ(openQuestion(), nullptr);
}

TEST_F(Window, LastWindowsCloseQuitsThroughTheQuitGuard) {
    auto first = browser.openOnPath("/community/discover");
    auto second = browser.openOnPath("/community/topics");
    // Finds a session's number by comparing pointers, and gives -1 when the session is no longer
    // listed. That value is spelled as a 64-bit integer because both returns of the lambda must
    // deduce the same type.
    const auto numberOf = [&](const std::shared_ptr<Workspace>& session) {
        for (const auto& [number, each] : browser.app().sessions())
            if (each == session)
                return number;
        return std::int64_t{-1};
    };
    // Makes the application believe that a download is running, without transferring a file.
    browser.downloading = true;
    // Another window stays: closing this one interrupts nothing.
    browser.app().requestClose(numberOf(first));
    ASSERT_TRUE(Browser::until([&] { return browser.app().sessions().size() == 1; }));
    EXPECT_EQ(openQuestion(), nullptr);

    // The last one quits, and a quit asks before it cuts a download off.
    browser.app().requestClose(numberOf(second));
    AdwMessageDialog* question = nullptr;
    ASSERT_TRUE(Browser::until([&] { return (question = openQuestion()) != nullptr; }));
    EXPECT_STREQ(adw_message_dialog_get_heading(question), "仍有文件正在下载");
    choose(question, "first");
    ASSERT_TRUE(Browser::until([] { return openQuestion() == nullptr; }));
    // Declining the quit also takes back the close that led to it, so the last window stays open
    // and usable.
    EXPECT_EQ(browser.app().sessions().size(), 1u);
    EXPECT_FALSE(second->closed());

    // The flag is still set, so the same request asks afresh, and this time the answer lets the
    // quit go through.
    browser.app().requestClose(numberOf(second));
    ASSERT_TRUE(Browser::until([&] { return (question = openQuestion()) != nullptr; }));
    choose(question, "second");
    ASSERT_TRUE(Browser::until([&] { return browser.app().sessions().empty(); }));
    EXPECT_TRUE(second->closed());
    browser.downloading = false;
}

// No path is given here, so the address checked below is the application's own choice of start
// page, built on the test site's origin.
TEST_F(Window, StartPageOpensWithoutARequest) {
    auto session = browser.app().openWindow();
    ASSERT_TRUE(session);
    ASSERT_TRUE(Browser::until([&] { return session->ready(); }));
    EXPECT_EQ(session->url()->str(), browser.site().origin() + "/community/discover");
    EXPECT_EQ(browser.app().active(), session);
}

} // namespace
} // namespace ostrel::testing

namespace ostrel::testing {
namespace {

TEST_F(Window, SitePageAlertAsksWithTheHostAsItsTitle) {
    auto session = browser.openOnPath("/community/discover");
    // The page is held inside confirm() until the dialog is answered, so nothing waits for this script.
    session->web().run("window.confirmed = confirm('确定删除草稿？'); return true;", {},
                       WebEngine::World::page, [](std::optional<bool>) {});
    AdwMessageDialog* question = nullptr;
    ASSERT_TRUE(Browser::until([&] { return (question = openQuestion()) != nullptr; }));
    EXPECT_STREQ(adw_message_dialog_get_heading(question), "127.0.0.1");
    EXPECT_STREQ(adw_message_dialog_get_body(question), "确定删除草稿？");
    EXPECT_STREQ(adw_message_dialog_get_response_label(question, "ok"), "确定");
    EXPECT_STREQ(adw_message_dialog_get_response_label(question, "cancel"), "取消");
    choose(question, "ok");
    // The assignment in the page completes only when `confirm` returns, so reading true proves
    // both that the page was released and that "ok" reached it as a yes.
    ASSERT_TRUE(Browser::until(
        [&] { return Browser::script(*session, "return window.confirmed === true;") == true; }));
}

TEST_F(Window, ForeignFrameDialogsGetDismissedAnswersWithoutAQuestion) {
    auto session = browser.openOnPath("/community/dialogs");
    // The frame reports its own results: false is what a dismissed `confirm` returns and null what
    // a dismissed `prompt` returns. Waiting for this report first means both calls are already
    // over when the absence of a question is checked.
    ASSERT_TRUE(Browser::until([&] {
        return Browser::script(*session, "return window.framesLoaded.includes('dialog:false:null');") == true;
    })) << "the frame's confirm and prompt did not answer as dismissed";
    EXPECT_EQ(openQuestion(), nullptr);
}

} // namespace
} // namespace ostrel::testing

namespace ostrel::testing {
namespace {

// Both sessions would need a question, so a quit that carried on after the first answer would show
// a second dialog.
TEST_F(Window, QuitAsksOncePerUnsavedSessionAndStopsAtTheFirstStay) {
    auto first = browser.openOnPath("/community/discover");
    auto second = browser.openOnPath("/community/topics");
    first->setUnsaved(true);
    second->setUnsaved(true);
    browser.app().quit();
    AdwMessageDialog* question = nullptr;
    ASSERT_TRUE(Browser::until([&] { return (question = openQuestion()) != nullptr; }));
    EXPECT_STREQ(adw_message_dialog_get_heading(question), "还有未发送或未保存的输入");
    choose(question, "first");
    ASSERT_TRUE(Browser::until([] { return openQuestion() == nullptr; }));
    // The next question would come from the main loop's next idle turn.
    Browser::drain();
    EXPECT_EQ(openQuestion(), nullptr) << "the second session is not asked after the user stayed";
    // A quit that is stopped closes nothing, not even the session that was never asked about.
    EXPECT_EQ(browser.app().sessions().size(), 2u);
}

// Nothing is unsaved here, so the download alone is the reason for the question.
TEST_F(Window, QuitWhileDownloadingAsksBeforeInterrupting) {
    auto session = browser.openOnPath("/community/discover");
    browser.downloading = true;
    browser.app().quit();
    AdwMessageDialog* question = nullptr;
    ASSERT_TRUE(Browser::until([&] { return (question = openQuestion()) != nullptr; }));
    EXPECT_STREQ(adw_message_dialog_get_heading(question), "仍有文件正在下载");
    EXPECT_STREQ(adw_message_dialog_get_body(question), "现在退出将中断下载。");
    EXPECT_STREQ(adw_message_dialog_get_response_label(question, "first"), "继续下载");
    EXPECT_STREQ(adw_message_dialog_get_response_label(question, "second"), "退出");
    choose(question, "first");
    ASSERT_TRUE(Browser::until([] { return openQuestion() == nullptr; }));
    EXPECT_EQ(browser.app().sessions().size(), 1u);
    browser.downloading = false;
}

} // namespace
} // namespace ostrel::testing

namespace ostrel::testing {
namespace {

TEST_F(Window, WindowsShareOneSiteSession) {
    auto first = browser.openOnPath("/community/discover");
    // The first window writes a cookie and a stored value. The second is opened only afterwards,
    // so it can see them only if both windows use the same site data.
    ASSERT_EQ(Browser::script(*first, "document.cookie = 'signed=yes; path=/; Secure'; "
                                      "localStorage.setItem('draft', '草稿'); return true;"),
              true);
    auto second = browser.openOnPath("/community/topics");
    EXPECT_EQ(Browser::script(*second, "return document.cookie.includes('signed=yes') && "
                                       "localStorage.getItem('draft') === '草稿';"),
              true);
}

TEST_F(Window, EndedContentProcessShowsItsSentence) {
    auto session = browser.openOnPath("/community/discover");
    // The session exposes the engine through its interface; the cast reaches the WebKit widget,
    // which is needed to end the content process for real.
    auto* view = dynamic_cast<WebKitView*>(&session->web());
    ASSERT_NE(view, nullptr);
    webkit_web_view_terminate_web_process(view->view());
    ASSERT_TRUE(Browser::until([&] { return session->failure().has_value(); }));
    EXPECT_EQ(*session->failure(), "此页面已停止响应，请重新载入。");
    session->reload();
    // Both conditions are needed: the sentence has to disappear and the new load has to come to
    // rest before the address is compared.
    ASSERT_TRUE(Browser::until([&] { return !session->failure() && Browser::settled(*session); }));
    EXPECT_EQ(session->url()->path(), "/community/discover");
}

TEST_F(Window, KeyboardCommandsActOnTheirWindow) {
    auto session = browser.openOnPath("/community/discover");
    ASSERT_EQ(browser.app().active(), session);
    auto* presenter = dynamic_cast<WindowPresenter*>(session->window().get());
    ASSERT_NE(presenter, nullptr);
    // The window is itself the action group, so its actions are named here without the "win."
    // prefix that the shortcut lookup below uses.
    auto* actions = G_ACTION_GROUP(presenter->gtkWindow());
    // Ten steps are enough to reach the upper limit of 2.0, where the action becomes disabled.
    // Going back to 1.0 has to enable it again.
    for (int step = 0; step < 10; ++step) {
        g_action_group_activate_action(actions, "zoom-in", nullptr);
    }
    EXPECT_EQ(session->zoom(), 2.0);
    EXPECT_FALSE(g_action_group_get_action_enabled(actions, "zoom-in"));
    g_action_group_activate_action(actions, "actual-size", nullptr);
    EXPECT_EQ(session->zoom(), 1.0);
    EXPECT_TRUE(g_action_group_get_action_enabled(actions, "zoom-in"));
    g_action_group_activate_action(actions, "find", nullptr);
    EXPECT_TRUE(session->finding());
    EXPECT_FALSE(g_action_group_get_action_enabled(actions, "find-next")) << "nothing to find yet";
    // The new variant is floating and the activation consumes it, so it needs no release here.
    // Having a search text is what enables "find-next".
    g_action_group_activate_action(actions, "search-text", g_variant_new_string("精选"));
    EXPECT_TRUE(g_action_group_get_action_enabled(actions, "find-next"));
    // Escape answers true because it had something to close, namely the find bar.
    EXPECT_TRUE(session->escape());
    EXPECT_FALSE(session->finding());
    // The test site is the configured site, and the discover page is public.
    ASSERT_TRUE(g_action_group_get_action_enabled(actions, "copy-link"));
    g_action_group_activate_action(actions, "copy-link", nullptr);
    EXPECT_EQ(session->notice().value_or(""), "已拷贝公开链接");
    // Opening a window belongs to the application's action group and not to the window's.
    g_action_group_activate_action(G_ACTION_GROUP(browser.app().application()), "new-window", nullptr);
    EXPECT_EQ(browser.app().sessions().size(), 2u);
    // The result is a null-terminated list in order of registration, so Control+R is expected
    // before F5.
    const char* const* keys =
        gtk_application_get_accels_for_action(browser.app().application(), "win.reload");
    ASSERT_NE(keys, nullptr);
    EXPECT_STREQ(keys[0], "<Control>r");
    EXPECT_STREQ(keys[1], "F5");
}

TEST_F(Window, QuitAfterDiscardingClosesEverySession) {
    auto first = browser.openOnPath("/community/discover");
    auto second = browser.openOnPath("/community/topics");
    first->setUnsaved(true);
    second->setUnsaved(true);
    browser.app().quit();
    // One question per session, in turn: the next one appears as the previous one is answered. The
    // answered one is waited out by a weak reference, as the next may be allocated where it was.
    for (int asked = 0; asked < 2; ++asked) {
        AdwMessageDialog* question = nullptr;
        ASSERT_TRUE(Browser::until([&] { return (question = openQuestion()) != nullptr; })) << asked;
        EXPECT_STREQ(adw_message_dialog_get_heading(question), "还有未发送或未保存的输入");
        GWeakRef answered;
        g_weak_ref_init(&answered, question);
        choose(question, "second");
        ASSERT_TRUE(Browser::until([&] {
            // A weak reference hands out a strong one when the object still exists. It has to be
            // given back on every poll, or the test itself would keep the dialog alive.
            GtkWidget* still = GTK_WIDGET(g_weak_ref_get(&answered));
            // A dialog that is hidden but not yet freed counts as gone too, since something else
            // may still hold a reference to it.
            const bool gone = still == nullptr || !gtk_widget_get_visible(still);
            if (still != nullptr) {
                g_object_unref(still);
            }
            return gone;
        })) << asked;
        // The object keeps track of the weak reference's address, so it is cleared before the
        // variable goes out of scope.
        g_weak_ref_clear(&answered);
    }
    // The sessions are expected to be gone only after both answers, as one refusal would have kept
    // them all.
    ASSERT_TRUE(Browser::until([&] { return browser.app().sessions().empty(); }));
    EXPECT_TRUE(first->closed());
    EXPECT_TRUE(second->closed());
}

} // namespace
} // namespace ostrel::testing
