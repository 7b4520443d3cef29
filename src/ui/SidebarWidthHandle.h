// The width handle on the trailing edge of the docked sidebar: an 8-wide strip with the column-resize
// cursor that drags the width (from a movement of 2 on), restores the standard width on double click, and,
// with keyboard focus, steps it with Left and Right, so assistive technology can adjust it too.
#pragma once

#include <functional>

#include <gtk/gtk.h>

#include "ui/SidebarWidth.h"

namespace ostrel {

class SidebarWidthHandle {
public:
    struct Callbacks {
        // The stored width, the window's width and the store.
        std::function<double()> stored;
        std::function<double()> windowWidth;
        std::function<void(double)> store;
    };

    SidebarWidthHandle() = default;
    SidebarWidthHandle(const SidebarWidthHandle&) = delete;
    SidebarWidthHandle& operator=(const SidebarWidthHandle&) = delete;

    // Makes `strip` (owned by its template) the handle. `this` must outlive the strip's controllers: the
    // view that owns both detaches in its dispose.
    void attach(GtkWidget* strip, Callbacks callbacks);
    // Tells assistive technology the width shown now.
    void announce(double shown);

    static constexpr double dragThreshold = 2;

private:
    static void onDragBegin(GtkGestureDrag*, double x, double y, gpointer);
    static void onDragUpdate(GtkGestureDrag*, double dx, double dy, gpointer);
    static void onDragEnd(GtkGestureDrag*, double dx, double dy, gpointer);
    static void onPressed(GtkGestureClick*, int presses, double x, double y, gpointer);
    static gboolean onKey(GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer);
    // The pointer's horizontal position in window coordinates: the strip itself moves as the width changes.
    double windowX(GtkGesture* gesture) const;

    GtkWidget* strip_ = nullptr; // unowned: the template's child
    Callbacks callbacks_;
    SidebarWidth width_;
    double startX_ = 0;
    bool moved_ = false;
};

} // namespace ostrel
