#include "ui/NoticeBubble.h"

#include <optional>
#include <string>

#include "base/Subscription.h"
#include "ui/UiResources.h"

struct _OstrelNoticeBubble {
    AdwBin parent_instance;
    GtkWidget* label;
    ostrel::Subscription* subscription;
};

G_DEFINE_FINAL_TYPE(OstrelNoticeBubble, ostrel_notice_bubble, ADW_TYPE_BIN)

static void ostrel_notice_bubble_dispose(GObject* object) {
    OSTREL_NOTICE_BUBBLE(object)->subscription->reset();
    G_OBJECT_CLASS(ostrel_notice_bubble_parent_class)->dispose(object);
}

static void ostrel_notice_bubble_finalize(GObject* object) {
    delete OSTREL_NOTICE_BUBBLE(object)->subscription;
    G_OBJECT_CLASS(ostrel_notice_bubble_parent_class)->finalize(object);
}

static void ostrel_notice_bubble_class_init(OstrelNoticeBubbleClass* klass) {
    ostrel::UiResources::ensure();
    G_OBJECT_CLASS(klass)->dispose = ostrel_notice_bubble_dispose;
    G_OBJECT_CLASS(klass)->finalize = ostrel_notice_bubble_finalize;
    auto* widget = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_template_from_resource(widget, "/com/vemo/Ostrel/NoticeBubble.ui");
    gtk_widget_class_bind_template_child(widget, OstrelNoticeBubble, label);
}

static void ostrel_notice_bubble_init(OstrelNoticeBubble* self) {
    self->subscription = new ostrel::Subscription();
    gtk_widget_init_template(GTK_WIDGET(self));
}

GtkWidget* ostrel_notice_bubble_new() {
    return GTK_WIDGET(g_object_new(OSTREL_TYPE_NOTICE_BUBBLE, nullptr));
}

void ostrel_notice_bubble_bind(OstrelNoticeBubble* self, const ostrel::NoticeState& state) {
    *self->subscription = state.text.watch([self](const std::optional<std::string>& text) {
        gtk_widget_set_visible(GTK_WIDGET(self), text.has_value());
        gtk_label_set_text(GTK_LABEL(self->label), text.value_or("").c_str());
    });
}
