/*
 * Holds one focus widget through a weak reference, so remembering it does not keep it alive and a
 * destroyed widget reads back as null.
 */
#include "ui/FocusReturn.h"

namespace ostrel {

FocusReturn::FocusReturn() {
    g_weak_ref_init(&widget_, nullptr);
}

FocusReturn::~FocusReturn() {
    g_weak_ref_clear(&widget_);
}

void FocusReturn::remember(GtkWidget* within) {
    GtkRoot* root = within != nullptr ? gtk_widget_get_root(within) : nullptr;
    g_weak_ref_set(&widget_, root != nullptr ? gtk_root_get_focus(root) : nullptr);
}

bool FocusReturn::restore() {
    // A strong reference, which keeps the widget alive through the grab and has to be dropped
    // below.
    auto* widget = static_cast<GtkWidget*>(g_weak_ref_get(&widget_));
    g_weak_ref_set(&widget_, nullptr);
    if (widget == nullptr) {
        return false;
    }
    const bool back = gtk_widget_get_root(widget) != nullptr && gtk_widget_get_mapped(widget) &&
                      gtk_widget_is_sensitive(widget) && gtk_widget_grab_focus(widget);
    g_object_unref(widget);
    return back;
}

} // namespace ostrel
