#include "ui/PageCover.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "base/Subscription.h"
#include "ui/Ostrel.h"
#include "ui/UiResources.h"
#include "ui/ViewMembers.h"

namespace {

struct Members {
    void dispose(OstrelPageCover*) { subscriptions.clear(); }

    std::vector<ostrel::Subscription> subscriptions;
    bool ready = false;
    std::optional<std::string> failure;
};

} // namespace

struct _OstrelPageCover {
    AdwBin parent_instance;
    GtkWidget* spinner;
    GtkWidget* failureBox;
    GtkWidget* failureLabel;
    Members* members;
};

G_DEFINE_FINAL_TYPE(OstrelPageCover, ostrel_page_cover, ADW_TYPE_BIN)

using Lifetime =
    ostrel::ViewMembers<OstrelPageCover, Members, &OstrelPageCover::members, &ostrel_page_cover_parent_class>;

namespace {

void redraw(OstrelPageCover* self) {
    const Members& members = *self->members;
    bool failed = members.failure.has_value();
    gtk_widget_set_visible(GTK_WIDGET(self), !members.ready || failed);
    gtk_widget_set_visible(self->spinner, !failed);
    gtk_widget_set_visible(self->failureBox, failed);
    gtk_label_set_text(GTK_LABEL(self->failureLabel), members.failure.value_or("").c_str());
}

} // namespace

static void ostrel_page_cover_class_init(OstrelPageCoverClass* klass) {
    ostrel::UiResources::ensure();
    g_type_ensure(OSTREL_TYPE_LOGO);
    Lifetime::install(G_OBJECT_CLASS(klass));
    auto* widget = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_template_from_resource(widget, "/com/vemo/Ostrel/PageCover.ui");
    gtk_widget_class_bind_template_child(widget, OstrelPageCover, spinner);
    gtk_widget_class_bind_template_child(widget, OstrelPageCover, failureBox);
    gtk_widget_class_bind_template_child(widget, OstrelPageCover, failureLabel);
    // Known by name only (no field): the buttons act through their actions alone.
    for (const char* name : {"discover", "retry"}) {
        gtk_widget_class_bind_template_child_full(widget, name, FALSE, 0);
    }
}

static void ostrel_page_cover_init(OstrelPageCover* self) {
    Lifetime::create(self);
    gtk_widget_init_template(GTK_WIDGET(self));
}

GtkWidget* ostrel_page_cover_new() {
    return GTK_WIDGET(g_object_new(OSTREL_TYPE_PAGE_COVER, nullptr));
}

void ostrel_page_cover_bind(OstrelPageCover* self, const ostrel::PageState& state) {
    auto& subscriptions = self->members->subscriptions;
    subscriptions.clear();
    subscriptions.push_back(state.ready.watch([self](bool ready) {
        self->members->ready = ready;
        redraw(self);
    }));
    subscriptions.push_back(state.failure.watch([self](const std::optional<std::string>& failure) {
        self->members->failure = failure;
        redraw(self);
    }));
}
