// The short notice shown at the bottom of the page while the session has one.
#pragma once

#include <adwaita.h>

#include "session/NoticeState.h"

G_BEGIN_DECLS
#define OSTREL_TYPE_NOTICE_BUBBLE (ostrel_notice_bubble_get_type())
G_DECLARE_FINAL_TYPE(OstrelNoticeBubble, ostrel_notice_bubble, OSTREL, NOTICE_BUBBLE, AdwBin)
G_END_DECLS

GtkWidget* ostrel_notice_bubble_new();
// Shows the notice of `state` from now on.
void ostrel_notice_bubble_bind(OstrelNoticeBubble* bubble, const ostrel::NoticeState& state);
