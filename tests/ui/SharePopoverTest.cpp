/*
 * Checks that each choice in the share popover has the expected Chinese label and window action
 * name, then pops the popover up over a placeholder label and clicks one choice to see it close.
 * The popover is parented by hand, so the test unparents it at the end.
 */
#include "ui/SharePopover.h"
#include "ViewTest.h"

namespace ostrel::testing {
namespace {

class SharePopoverTest : public ViewTest {};

TEST_F(SharePopoverTest, ChoicesAreTheWindowsLinkActions) {
    GtkWidget* anchor = gtk_label_new(nullptr);
    host<GtkWidget>(anchor);
    GtkWidget* popover = ostrel_share_popover_new();
    gtk_widget_set_parent(popover, anchor);
    struct Row {
        const char* id;
        const char* label;
        const char* action;
    };
    for (Row row :
         {Row{"copy", "拷贝链接", "win.copy-link"}, Row{"browser", "在浏览器中打开", "win.open-link"},
          Row{"mail", "通过邮件发送", "win.mail-link"}}) {
        GtkWidget* button = child(popover, OSTREL_TYPE_SHARE_POPOVER, row.id);
        EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(button)), row.label);
        EXPECT_STREQ(gtk_actionable_get_action_name(GTK_ACTIONABLE(button)), row.action);
    }
    gtk_popover_popup(GTK_POPOVER(popover));
    settle();
    // Emitting the signal directly needs no pointer position and no real input event.
    g_signal_emit_by_name(child(popover, OSTREL_TYPE_SHARE_POPOVER, "copy"), "clicked");
    settle();
    EXPECT_FALSE(gtk_widget_get_visible(popover)) << "a choice closes the popover";
    gtk_widget_unparent(popover);
}

} // namespace
} // namespace ostrel::testing
