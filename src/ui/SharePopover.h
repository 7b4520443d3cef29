// The share popover with "拷贝链接", "在浏览器中打开" and "通过邮件发送"; it closes once one is chosen.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define OSTREL_TYPE_SHARE_POPOVER (ostrel_share_popover_get_type())
G_DECLARE_FINAL_TYPE(OstrelSharePopover, ostrel_share_popover, OSTREL, SHARE_POPOVER, GtkPopover)
G_END_DECLS

GtkWidget* ostrel_share_popover_new();
