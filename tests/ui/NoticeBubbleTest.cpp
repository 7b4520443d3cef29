/*
 * Checks that the notice bubble follows its bound state: it shows the text there is, changes with
 * it, lets clicks through and hides when the text is cleared.
 */
#include "ui/NoticeBubble.h"
#include "ViewTest.h"

namespace ostrel::testing {
namespace {

class NoticeBubbleTest : public ViewTest {
protected:
    NoticeState state;
    OstrelNoticeBubble* bubble = host<OstrelNoticeBubble>(ostrel_notice_bubble_new());
    GtkWidget* label = child(bubble, OSTREL_TYPE_NOTICE_BUBBLE, "label");
};

TEST_F(NoticeBubbleTest, ShowsTheNoticeWhileThereIsOne) {
    // Set before binding, so the bind itself has to show the present value and not merely later
    // changes.
    state.text.set("已拷贝公开链接");
    ostrel_notice_bubble_bind(bubble, state);
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(bubble)));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "已拷贝公开链接");
    EXPECT_FALSE(gtk_widget_get_can_target(GTK_WIDGET(bubble))) << "clicks go to the page below";
    state.text.set("此链接未在应用内打开");
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "此链接未在应用内打开");
    state.text.set(std::nullopt);
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(bubble)));
}

} // namespace
} // namespace ostrel::testing
