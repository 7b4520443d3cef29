#include "ui/PageCover.h"

#include <optional>
#include <string>
#include <vector>

#include "base/Subscription.h"
#include "ui/Ostrel.h"
#include "ui/UiResources.h"

namespace {

struct Members {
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

static void ostrel_page_cover_dispose(GObject* object) {
    OSTREL_PAGE_COVER(object)->members->subscriptions.clear();
    G_OBJECT_CLASS(ostrel_page_cover_parent_class)->dispose(object);
}

static void ostrel_page_cover_finalize(GObject* object) {
    delete OSTREL_PAGE_COVER(object)->members;
    G_OBJECT_CLASS(ostrel_page_cover_parent_class)->finalize(object);
}

static void ostrel_page_cover_class_init(OstrelPageCoverClass* klass) {
    ostrel::UiResources::ensure();
    g_type_ensure(OSTREL_TYPE_LOGO);
    G_OBJECT_CLASS(klass)->dispose = ostrel_page_cover_dispose;
    G_OBJECT_CLASS(klass)->finalize = ostrel_page_cover_finalize;
    auto* widget = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_template_from_resource(widget, "/com/vemo/Ostrel/PageCover.ui");
    gtk_widget_class_bind_template_child(widget, OstrelPageCover, spinner);
    gtk_widget_class_bind_template_child(widget, OstrelPageCover, failureBox);
    gtk_widget_class_bind_template_child(widget, OstrelPageCover, failureLabel);
}

static void ostrel_page_cover_init(OstrelPageCover* self) {
    self->members = new Members();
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
