#include "ui/PageCover.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Subscription.h"
#include "ui/Ostrel.h"
#include "ui/UiResources.h"
#include "ui/ViewMembers.h"

namespace {

struct Members {
    void dispose(OstrelPageCover*) {
        subscriptions.clear();
        if (spinStart != 0) {
            g_source_remove(std::exchange(spinStart, 0));
        }
    }

    std::vector<ostrel::Subscription> subscriptions;
    bool ready = false;
    std::optional<std::string> failure;
    guint spinStart = 0;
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

// A spinning spinner redraws the window on every frame, and where a frame takes longer than the display's
// interval (software rendering) the main loop never goes idle while it spins. GTK announces the window on
// the accessibility bus from an idle callback, so a spinner started at once would keep the application off
// the bus for the whole first load. It starts only after everything waiting for an idle moment has run,
// and only once the page has kept the cover up for a moment: a page that arrives quickly draws no
// spinner frames at all while the main loop has the page's first load to run.
constexpr unsigned spinDelayMilliseconds = 400;

gboolean startSpinning(gpointer data) {
    auto* self = OSTREL_PAGE_COVER(data);
    self->members->spinStart = 0;
    gtk_spinner_start(GTK_SPINNER(self->spinner));
    return G_SOURCE_REMOVE;
}

void onMap(GtkWidget* widget, gpointer) {
    auto* self = OSTREL_PAGE_COVER(widget);
    if (self->members->spinStart == 0 && !gtk_spinner_get_spinning(GTK_SPINNER(self->spinner))) {
        self->members->spinStart =
            g_timeout_add_full(G_PRIORITY_LOW, spinDelayMilliseconds, startSpinning, self, nullptr);
    }
}

} // namespace

static void ostrel_page_cover_class_init(OstrelPageCoverClass* klass) {
    ostrel::UiResources::ensure();
    g_type_ensure(OSTREL_TYPE_LOGO);
    Lifetime::install(G_OBJECT_CLASS(klass));
    auto* widget = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_accessible_role(widget, GTK_ACCESSIBLE_ROLE_GENERIC);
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
    g_signal_connect(self, "map", G_CALLBACK(onMap), nullptr);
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
