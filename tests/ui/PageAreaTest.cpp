/*
 * Checks how the page area combines the page, chrome, find and notice states into what is shown
 * around and over the page. The fixture gives the area a plain label as its page and binds all
 * four states; each test then changes a state and reads the widgets straight away, without running
 * the main loop.
 */
#include "ui/PageArea.h"
#include "ViewTest.h"
#include "ui/FindBar.h"
#include "ui/ProgressLine.h"

namespace ostrel::testing {
namespace {

class PageAreaTest : public ViewTest {
protected:
    PageState page;
    ChromeState chrome;
    FindState find;
    NoticeState notice;
    OstrelPageArea* area = host<OstrelPageArea>(ostrel_page_area_new());
    GtkWidget* progress = child(area, OSTREL_TYPE_PAGE_AREA, "progress");
    GtkWidget* content = gtk_label_new("页面");

    void SetUp() override {
        ostrel_page_area_set_page(area, content);
        ostrel_page_area_bind(area, {.page = page, .chrome = chrome, .find = find, .notice = notice});
    }
};

TEST_F(PageAreaTest, ProgressLineShowsWhileLoadingAndNeverOverAFailure) {
    EXPECT_FALSE(gtk_widget_get_visible(progress));
    page.loading.set(true);
    EXPECT_TRUE(gtk_widget_get_visible(progress));
    EXPECT_DOUBLE_EQ(ostrel::progressShown(OSTREL_PROGRESS_LINE(progress)), 0.035) << "a sliver at first";
    // The view tests run without animations: the width takes the new progress at once.
    page.progress.set(0.5);
    EXPECT_DOUBLE_EQ(ostrel::progressShown(OSTREL_PROGRESS_LINE(progress)), 0.5);
    // Loading is still true and the progress is still 0.5 here, so the failure alone has to hide
    // the line.
    page.failure.set("连接超时，请稍后重试。");
    EXPECT_FALSE(gtk_widget_get_visible(progress));
}

TEST_F(PageAreaTest, PageIsInertUnderAFailureOrAPanel) {
    EXPECT_TRUE(gtk_widget_get_can_target(content));
    chrome.panel.set(Panel::settings);
    EXPECT_FALSE(gtk_widget_get_can_target(content));
    EXPECT_FALSE(gtk_widget_get_can_focus(content));
    // Closing the panel must give the page back its input, and it leaves the failure set next as
    // the sole cause of the second block.
    chrome.panel.set(std::nullopt);
    EXPECT_TRUE(gtk_widget_get_can_target(content));
    page.failure.set("暂时无法载入此页，请稍后重试。");
    EXPECT_FALSE(gtk_widget_get_can_target(content));
}

TEST_F(PageAreaTest, ChildViewsFollowTheirOwnSubModels) {
    GtkWidget* bar = child(area, OSTREL_TYPE_PAGE_AREA, "findBar");
    GtkWidget* bubble = child(area, OSTREL_TYPE_PAGE_AREA, "notice");
    find.active.set(true);
    notice.text.set("提示");
    EXPECT_TRUE(gtk_widget_get_visible(bar));
    EXPECT_TRUE(gtk_widget_get_visible(bubble));
}

TEST_F(PageAreaTest, GivesThePageBackWithoutDestroyingIt) {
    // The test takes its own reference because the area lets go of the page when it is unset.
    // Without it, the parent check below could read a freed widget.
    g_object_ref(content);
    ostrel_page_area_set_page(area, nullptr);
    EXPECT_EQ(gtk_widget_get_parent(content), nullptr);
    g_object_unref(content);
}

} // namespace
} // namespace ostrel::testing
