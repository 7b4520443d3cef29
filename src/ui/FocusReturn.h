// Remembers the widget that had the keyboard focus before a panel or the find bar took it, so that
// closing them gives the focus back where it came from.
#pragma once

#include <gtk/gtk.h>

namespace ostrel {

class FocusReturn {
public:
    FocusReturn();
    ~FocusReturn();
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

    // Remembers the focus widget of `within`'s window (nothing when it has none).
    void remember(GtkWidget* within);
    // Gives the focus back to the remembered widget if it can still take it (still in a window, shown,
    // sensitive); answers whether it did. The memory is spent either way.
    bool restore();

private:
    GWeakRef widget_;
};

} // namespace ostrel
