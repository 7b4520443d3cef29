/*
 * Shows or hides a one-label bubble as an observed optional text comes and goes. The callback
 * holds a raw pointer to the widget, so its subscription is kept in the widget's own members and
 * reset when they are disposed. Init must have run before a bind, because the callback writes to
 * the label that the template creates.
 */
#include "ui/NoticeBubble.h"

#include <optional>
#include <string>

#include "base/Subscription.h"
#include "ui/UiResources.h"
#include "ui/ViewMembers.h"

namespace {

struct Members {
    void dispose(OstrelNoticeBubble*) { subscription.reset(); }

    ostrel::Subscription subscription;
};

} // namespace

struct _OstrelNoticeBubble {
    AdwBin parent_instance;
    GtkWidget* label;
    Members* members;
};

G_DEFINE_FINAL_TYPE(OstrelNoticeBubble, ostrel_notice_bubble, ADW_TYPE_BIN)

using Lifetime = ostrel::ViewMembers<OstrelNoticeBubble, Members, &OstrelNoticeBubble::members,
                                     &ostrel_notice_bubble_parent_class>;

static void ostrel_notice_bubble_class_init(OstrelNoticeBubbleClass* klass) {
    ostrel::UiResources::ensure();
    Lifetime::install(G_OBJECT_CLASS(klass));
    auto* widget = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_accessible_role(widget, GTK_ACCESSIBLE_ROLE_GENERIC);
    gtk_widget_class_set_template_from_resource(widget, "/com/vemo/Ostrel/NoticeBubble.ui");
    gtk_widget_class_bind_template_child(widget, OstrelNoticeBubble, label);
}

static void ostrel_notice_bubble_init(OstrelNoticeBubble* self) {
    Lifetime::create(self);
    gtk_widget_init_template(GTK_WIDGET(self));
}

GtkWidget* ostrel_notice_bubble_new() {
    return GTK_WIDGET(g_object_new(OSTREL_TYPE_NOTICE_BUBBLE, nullptr));
}

void ostrel_notice_bubble_bind(OstrelNoticeBubble* self, const ostrel::NoticeState& state) {
    // There is one slot, so a second bind replaces the first.
    self->members->subscription = state.text.watch([self](const std::optional<std::string>& text) {
        gtk_widget_set_visible(GTK_WIDGET(self), text.has_value());
        // Without a text the label is emptied as well as hidden; a present but empty string still
        // shows the bubble.
        gtk_label_set_text(GTK_LABEL(self->label), text.value_or("").c_str());
    });
}
