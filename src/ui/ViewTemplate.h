// Ending a template view: its template's objects and every child it still has leave with it.
#pragma once

#include <gtk/gtk.h>

namespace ostrel {

inline void disposeView(GtkWidget* view, GType type) {
    gtk_widget_dispose_template(view, type);
    while (GtkWidget* child = gtk_widget_get_first_child(view)) {
        gtk_widget_unparent(child);
    }
}

} // namespace ostrel
