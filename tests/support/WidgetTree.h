// Finding widgets in a window's tree the way a test looks at it: by a condition, all or the first, and
// whether one is really drawn.
#pragma once

#include <functional>
#include <vector>

#include <gtk/gtk.h>

namespace ostrel::test {

inline void collect(GtkWidget* root, const std::function<bool(GtkWidget*)>& match,
                    std::vector<GtkWidget*>& out) {
    if (match(root)) {
        out.push_back(root);
    }
    for (GtkWidget* child = gtk_widget_get_first_child(root); child;
         child = gtk_widget_get_next_sibling(child)) {
        collect(child, match, out);
    }
}

// The first widget, in tree order, that matches; none when nothing does.
inline GtkWidget* find(GtkWidget* root, const std::function<bool(GtkWidget*)>& match) {
    std::vector<GtkWidget*> found;
    collect(root, match, found);
    return found.empty() ? nullptr : found.front();
}

// It and every ancestor are shown and it has a width.
inline bool drawn(GtkWidget* widget) {
    return widget != nullptr && gtk_widget_is_drawable(widget) && gtk_widget_get_width(widget) > 0;
}

} // namespace ostrel::test
