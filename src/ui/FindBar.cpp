#include "ui/FindBar.h"

#include <string>
#include <vector>

#include "base/Subscription.h"
#include "ui/Shortcuts.h"
#include "ui/ToolButton.h"
#include "ui/UiResources.h"
#include "ui/ViewMembers.h"

namespace {

struct Members {
    void dispose(OstrelFindBar*) { subscriptions.clear(); }

    std::vector<ostrel::Subscription> subscriptions;
    // The model's text as last shown or sent. The field reports a change at once while its text is replaced
    // and again after its search delay; neither is sent back when the field shows what the model has.
    std::string shown;
    bool replacing = false;
};

} // namespace

struct _OstrelFindBar {
    AdwBin parent_instance;
    GtkWidget* capsule;
    GtkWidget* entry;
    GtkWidget* noMatch;
    GtkWidget* previous;
    GtkWidget* next;
    Members* members;
};

G_DEFINE_FINAL_TYPE(OstrelFindBar, ostrel_find_bar, ADW_TYPE_BIN)

using Lifetime =
    ostrel::ViewMembers<OstrelFindBar, Members, &OstrelFindBar::members, &ostrel_find_bar_parent_class>;

namespace {

// Sends the field's text to the model unless it shows the model's own.
void sendText(OstrelFindBar* self) {
    const char* text = gtk_editable_get_text(GTK_EDITABLE(self->entry));
    if (!self->members->replacing && self->members->shown != text) {
        self->members->shown = text; // the model's text from now on: the delayed change sends nothing
        gtk_widget_activate_action(GTK_WIDGET(self), "win.search-text", "s", text);
    }
}

void onSearchChanged(GtkSearchEntry*, OstrelFindBar* self) {
    sendText(self);
}

// A Return typed within the field's search delay searches what the field holds, not the text before.
void onNextMatch(GtkWidget*, OstrelFindBar* self) {
    sendText(self);
    gtk_widget_activate_action(GTK_WIDGET(self), "win.find-next", nullptr);
}

void onPreviousMatch(GtkWidget*, OstrelFindBar* self) {
    sendText(self);
    gtk_widget_activate_action(GTK_WIDGET(self), "win.find-previous", nullptr);
}

void showActive(OstrelFindBar* self, bool active) {
    bool wasVisible = gtk_widget_get_visible(GTK_WIDGET(self));
    gtk_widget_set_visible(GTK_WIDGET(self), active);
    if (active && !wasVisible) {
        gtk_widget_grab_focus(self->entry);
    }
}

void showText(OstrelFindBar* self, const std::string& text) {
    self->members->shown = text;
    if (gtk_editable_get_text(GTK_EDITABLE(self->entry)) != text) {
        self->members->replacing = true;
        gtk_editable_set_text(GTK_EDITABLE(self->entry), text.c_str());
        self->members->replacing = false;
    }
}

} // namespace

static void ostrel_find_bar_class_init(OstrelFindBarClass* klass) {
    ostrel::UiResources::ensure();
    g_type_ensure(OSTREL_TYPE_TOOL_BUTTON);
    Lifetime::install(G_OBJECT_CLASS(klass));
    auto* widget = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_accessible_role(widget, GTK_ACCESSIBLE_ROLE_GENERIC);
    gtk_widget_class_set_template_from_resource(widget, "/com/vemo/Ostrel/FindBar.ui");
    gtk_widget_class_bind_template_child(widget, OstrelFindBar, capsule);
    gtk_widget_class_bind_template_child(widget, OstrelFindBar, entry);
    gtk_widget_class_bind_template_child(widget, OstrelFindBar, noMatch);
    gtk_widget_class_bind_template_child(widget, OstrelFindBar, previous);
    gtk_widget_class_bind_template_child(widget, OstrelFindBar, next);
    gtk_widget_class_bind_template_callback(widget, onSearchChanged);
    gtk_widget_class_bind_template_callback(widget, onNextMatch);
    gtk_widget_class_bind_template_callback(widget, onPreviousMatch);
}

static void ostrel_find_bar_init(OstrelFindBar* self) {
    Lifetime::create(self);
    gtk_widget_init_template(GTK_WIDGET(self));
    using ostrel::Shortcuts::tooltip;
    ostrel::setToolButtonText(OSTREL_TOOL_BUTTON(self->previous),
                              tooltip("上一个", "win.find-previous").c_str());
    ostrel::setToolButtonText(OSTREL_TOOL_BUTTON(self->next), tooltip("下一个", "win.find-next").c_str());
    // The capsule's border is stronger while the field has focus.
    GtkEventController* focus = gtk_event_controller_focus_new();
    g_signal_connect_swapped(
        focus, "enter", G_CALLBACK(+[](GtkWidget* capsule) { gtk_widget_add_css_class(capsule, "focused"); }),
        self->capsule);
    g_signal_connect_swapped(focus, "leave", G_CALLBACK(+[](GtkWidget* capsule) {
                                 gtk_widget_remove_css_class(capsule, "focused");
                             }),
                             self->capsule);
    gtk_widget_add_controller(self->entry, focus);
}

GtkWidget* ostrel_find_bar_new() {
    return GTK_WIDGET(g_object_new(OSTREL_TYPE_FIND_BAR, nullptr));
}

void ostrel_find_bar_bind(OstrelFindBar* self, const ostrel::FindState& state) {
    auto& subscriptions = self->members->subscriptions;
    subscriptions.clear();
    subscriptions.push_back(state.active.watch([self](bool active) { showActive(self, active); }));
    subscriptions.push_back(state.text.watch([self](const std::string& text) { showText(self, text); }));
    subscriptions.push_back(
        state.noMatch.watch([self](bool noMatch) { gtk_widget_set_visible(self->noMatch, noMatch); }));
}
