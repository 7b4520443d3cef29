/*
 * Checks the cover that lies over a page until it is ready and returns when the page fails.
 * Readiness and failure are separate values in one state: the spinner stands for waiting, the
 * failure box replaces it, and the box's buttons ask the window for an action. Two tests read the
 * widgets directly, while the spinner test runs the main loop because its start is delayed.
 */
#include "ui/PageCover.h"
#include "ViewTest.h"

namespace ostrel::testing {
namespace {

class PageCoverTest : public ViewTest {
protected:
    PageState state;
    OstrelPageCover* cover = host<OstrelPageCover>(ostrel_page_cover_new());
    GtkWidget* spinner = child(cover, OSTREL_TYPE_PAGE_COVER, "spinner");
    GtkWidget* failureBox = child(cover, OSTREL_TYPE_PAGE_COVER, "failureBox");
    GtkWidget* failureLabel = child(cover, OSTREL_TYPE_PAGE_COVER, "failureLabel");
};

TEST_F(PageCoverTest, CoversUntilReadyAndShowsAFailureWithItsWaysOut) {
    ostrel_page_cover_bind(cover, state);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(cover)));
    EXPECT_TRUE(gtk_widget_get_visible(spinner));
    EXPECT_FALSE(gtk_widget_get_visible(failureBox));
    state.ready.set(true);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(cover)));
    // Ready stays true, so a failure has to bring the cover back by itself, and clearing it
    // further down has to be enough to hide the cover again.
    state.failure.set("奥屿暂时无法响应，请稍后重试。");
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(cover)));
    EXPECT_FALSE(gtk_widget_get_visible(spinner));
    EXPECT_TRUE(gtk_widget_get_visible(failureBox));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(failureLabel)), "奥屿暂时无法响应，请稍后重试。");
    state.failure.set(std::nullopt);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(cover)));
}

TEST_F(PageCoverTest, TheSpinnerStartsOnlyOnceTheCoverHasStayedUpAMoment) {
    // A page that arrives at once leaves the cover without a single spinner frame drawn; one that takes
    // longer gets its spinner.
    ostrel_page_cover_bind(cover, state);
    // Waits for the spinner to be on screen first; otherwise the check that it stands still would
    // pass merely because nothing was shown yet.
    ASSERT_TRUE(test::iterateUntil([&] { return gtk_widget_get_mapped(spinner); }));
    EXPECT_FALSE(gtk_spinner_get_spinning(GTK_SPINNER(spinner)));
    EXPECT_TRUE(test::iterateUntil([&] { return gtk_spinner_get_spinning(GTK_SPINNER(spinner)); }));
}

TEST_F(PageCoverTest, ButtonsGoToDiscoverAndReload) {
    state.failure.set("此页面已停止响应，请重新载入。");
    ostrel_page_cover_bind(cover, state);
    settle();
    g_signal_emit_by_name(child(cover, OSTREL_TYPE_PAGE_COVER, "discover"), "clicked");
    g_signal_emit_by_name(child(cover, OSTREL_TYPE_PAGE_COVER, "retry"), "clicked");
    // Both the targets and the order of the two clicks are compared.
    EXPECT_EQ(activated, (std::vector<std::string>{"go /community/discover", "reload"}));
    EXPECT_STREQ(gtk_widget_get_name(child(cover, OSTREL_TYPE_PAGE_COVER, "retry")), "retry");
}

} // namespace
} // namespace ostrel::testing
