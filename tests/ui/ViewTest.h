// What every view test needs: the toolkit, a view built from its template, its template children by id,
// and a stand-in for the window's `win.*` actions that records what the view asked for.
#pragma once

#include <string>
#include <vector>

#include <adwaita.h>
#include <gtest/gtest.h>

#include "support/MainLoop.h"

namespace ostrel::testing {

class ViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!gtk_init_check()) {
            GTEST_SKIP() << "no display";
        }
        adw_init();
        test::animationsOff();
    }

    void TearDown() override {
        if (window_ != nullptr) {
            gtk_window_destroy(window_);
            window_ = nullptr;
        }
    }

    // Puts `view` into a window (so that it can be shown and focused) with the recording `win` actions.
    template <class View> View* host(GtkWidget* view) {
        window_ = GTK_WINDOW(gtk_window_new());
        gtk_window_set_child(window_, view);
        GSimpleActionGroup* group = g_simple_action_group_new();
        for (const char* name : {"find-next", "find-previous", "end-find", "reload", "search-text", "go"}) {
            bool takesText = std::string(name) == "search-text" || std::string(name) == "go";
            GSimpleAction* action = g_simple_action_new(name, takesText ? G_VARIANT_TYPE_STRING : nullptr);
            g_signal_connect(action, "activate",
                             G_CALLBACK(+[](GSimpleAction* self, GVariant* value, gpointer data) {
                                 std::string call = g_action_get_name(G_ACTION(self));
                                 if (value != nullptr) {
                                     call += std::string(" ") + g_variant_get_string(value, nullptr);
                                 }
                                 static_cast<ViewTest*>(data)->activated.push_back(call);
                             }),
                             this);
            g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(action));
            g_object_unref(action);
        }
        gtk_widget_insert_action_group(GTK_WIDGET(window_), "win", G_ACTION_GROUP(group));
        g_object_unref(group);
        gtk_window_present(window_);
        return reinterpret_cast<View*>(view);
    }

    template <class View> static GtkWidget* child(View* view, GType type, const char* id) {
        return GTK_WIDGET(gtk_widget_get_template_child(GTK_WIDGET(view), type, id));
    }

    static void settle() { test::settle(); }

    // The actions the view activated, with their text parameter ("search-text 奥屿").
    std::vector<std::string> activated;

private:
    GtkWindow* window_ = nullptr;
};

} // namespace ostrel::testing
