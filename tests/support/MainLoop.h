// Waiting on the GLib main loop, for tests that run the toolkit or the web engine. A test waits for a
// condition, never for a time: the limits below only bound how long it waits before it says the condition
// never held, so a loaded machine makes a test slower but never red.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include <gtk/gtk.h>

namespace ostrel::test {

namespace limits {
// A view's change: a layout, a spring, an update the view posted to the next turn of the loop. Generous,
// because every test of a full run shares the machine with the others; it only bounds a failing wait.
inline constexpr std::chrono::seconds view{30};
// The web engine's work: a page load, a script's answer, a web process starting.
inline constexpr std::chrono::seconds engine{60};
} // namespace limits

// Runs the main loop until `done` holds or `limit` passes; answers whether it held. An idle loop is
// polled every two milliseconds rather than spun.
inline bool iterateUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = limits::view) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        if (!g_main_context_iteration(nullptr, FALSE)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return true;
}

// Runs everything the main loop has ready now, without waiting for more.
inline void settle() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// Runs the main loop until `widget`'s frame clock has drawn `frames` more frames (the layout that follows
// a change, and the change that follows an allocation, are done by then); answers whether it drew them.
inline bool settleFrames(GtkWidget* widget, int frames = 2) {
    int left = frames;
    const guint tick = gtk_widget_add_tick_callback(
        widget,
        +[](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
            --*static_cast<int*>(data);
            return G_SOURCE_CONTINUE;
        },
        &left, nullptr);
    const bool drawn = iterateUntil([&] { return left <= 0; });
    gtk_widget_remove_tick_callback(widget, tick);
    settle();
    return drawn;
}

// Switches the toolkit's animations off for the process: every animated value of the chrome jumps to its
// end (the chrome honours reduced motion), so no view test depends on how fast frames come. A test of an
// animation itself switches them on for its own length.
inline void animationsOff() {
    if (GtkSettings* settings = gtk_settings_get_default()) {
        g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
    }
}

} // namespace ostrel::test
