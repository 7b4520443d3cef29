/*
 * Builds a popover from a UI template whose choices run through their own actions, with one shared
 * click handler that pops the popover down.
 */
#include "ui/SharePopover.h"

#include <initializer_list>

#include "ui/UiResources.h"

struct _OstrelSharePopover {
    GtkPopover parent_instance;
};

G_DEFINE_FINAL_TYPE(OstrelSharePopover, ostrel_share_popover, GTK_TYPE_POPOVER)

namespace {

void onChosen(GtkButton*, OstrelSharePopover* self) {
    gtk_popover_popdown(GTK_POPOVER(self));
}

} // namespace

static void ostrel_share_popover_class_init(OstrelSharePopoverClass* klass) {
    // The template's resource is looked up right here in the class setup, so the resources have to
    // be registered before the next calls.
    ostrel::UiResources::ensure();
    auto* widget = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_template_from_resource(widget, "/com/vemo/Ostrel/SharePopover.ui");
    gtk_widget_class_bind_template_callback(widget, onChosen);
    // Known by name only (no field): the choices act through their actions alone.
    for (const char* name : {"copy", "browser", "mail"}) {
        gtk_widget_class_bind_template_child_full(widget, name, FALSE, 0);
    }
}

static void ostrel_share_popover_init(OstrelSharePopover* self) {
    gtk_widget_init_template(GTK_WIDGET(self));
}

GtkWidget* ostrel_share_popover_new() {
    return GTK_WIDGET(g_object_new(OSTREL_TYPE_SHARE_POPOVER, nullptr));
}
