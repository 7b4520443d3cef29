#include "ui/FindBar.h"

#include <string>
#include <vector>

#include "ui/Shortcuts.h"
#include "ui/StyleKit.h"
#include "ui/Symbols.h"
#include "ui/ToolButton.h"
#include "ui/ViewTemplate.h"

struct _FindBar {
    GtkWidget parent_instance;
    GtkWidget* capsule;
    GtkWidget* magnifier;
    GtkWidget* field;
    GtkWidget* noMatch;
    GtkWidget* previous;
    GtkWidget* next;
    GtkWidget* close;
    struct State {
        std::weak_ptr<ostrel::Workspace> session;
        std::vector<ostrel::Subscription> subscriptions;
        // Set while the field is written from the session, so the change is not sent back.
        bool syncing = false;
    } * state;
};

G_DEFINE_FINAL_TYPE(FindBar, find_bar, GTK_TYPE_WIDGET)

namespace ostrel {
namespace {

std::shared_ptr<Workspace> sessionOf(FindBar* bar) {
    return bar->state->session.lock();
}

void redraw(FindBar* bar) {
    auto session = sessionOf(bar);
    if (!session) {
        return;
    }
    const std::string& text = session->searchText();
    if (text != gtk_editable_get_text(GTK_EDITABLE(bar->field))) {
        bar->state->syncing = true;
        gtk_editable_set_text(GTK_EDITABLE(bar->field), text.c_str());
        bar->state->syncing = false;
    }
    gtk_widget_set_visible(bar->noMatch, session->noMatch());
    gtk_widget_set_sensitive(bar->previous, !text.empty());
    gtk_widget_set_sensitive(bar->next, !text.empty());
}

void onChanged(GtkEditable* field, FindBar* bar) {
    if (bar->state->syncing) {
        return;
    }
    if (auto session = sessionOf(bar)) {
        session->setSearchText(gtk_editable_get_text(field));
    }
}

void onActivate(GtkText*, FindBar* bar) {
    if (auto session = sessionOf(bar)) {
        session->find(false);
    }
}

void onPrevious(GtkButton*, FindBar* bar) {
    if (auto session = sessionOf(bar)) {
        session->find(true);
    }
}

void onNext(GtkButton*, FindBar* bar) {
    if (auto session = sessionOf(bar)) {
        session->find(false);
    }
}

void onClose(GtkButton*, FindBar* bar) {
    if (auto session = sessionOf(bar)) {
        session->endFind();
    }
}

void onFocusEnter(GtkEventControllerFocus*, FindBar* bar) {
    gtk_widget_add_css_class(bar->capsule, "focused");
}
void onFocusLeave(GtkEventControllerFocus*, FindBar* bar) {
    gtk_widget_remove_css_class(bar->capsule, "focused");
}

void dispose(GObject* object) {
    auto* bar = OSTREL_FIND_BAR(object);
    bar->state->subscriptions.clear();
    disposeView(GTK_WIDGET(object), OSTREL_TYPE_FIND_BAR);
    G_OBJECT_CLASS(find_bar_parent_class)->dispose(object);
}

void finalize(GObject* object) {
    delete OSTREL_FIND_BAR(object)->state;
    G_OBJECT_CLASS(find_bar_parent_class)->finalize(object);
}

} // namespace

void bindFindBar(FindBar* bar, const std::shared_ptr<Workspace>& session) {
    bar->state->session = session;
    bar->state->subscriptions.clear();
    bar->state->subscriptions.push_back(session->subscribe([bar](Workspace::Property property) {
        if (property == Workspace::Property::searchText || property == Workspace::Property::noMatch) {
            redraw(bar);
        }
    }));
    redraw(bar);
}

void focusFindBar(FindBar* bar) {
    gtk_widget_grab_focus(bar->field);
}

} // namespace ostrel

static void find_bar_class_init(FindBarClass* klass) {
    G_OBJECT_CLASS(klass)->dispose = ostrel::dispose;
    G_OBJECT_CLASS(klass)->finalize = ostrel::finalize;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    ostrel::StyleKit::registerResources();
    g_type_ensure(OSTREL_TYPE_TOOL_BUTTON);
    gtk_widget_class_set_template_from_resource(widgetClass, ostrel::templateResource("FindBar").c_str());
    gtk_widget_class_bind_template_child(widgetClass, FindBar, capsule);
    gtk_widget_class_bind_template_child(widgetClass, FindBar, magnifier);
    gtk_widget_class_bind_template_child(widgetClass, FindBar, field);
    gtk_widget_class_bind_template_child(widgetClass, FindBar, noMatch);
    gtk_widget_class_bind_template_child(widgetClass, FindBar, previous);
    gtk_widget_class_bind_template_child(widgetClass, FindBar, next);
    gtk_widget_class_bind_template_child(widgetClass, FindBar, close);
    gtk_widget_class_set_layout_manager_type(widgetClass, GTK_TYPE_BIN_LAYOUT);
    gtk_widget_class_set_css_name(widgetClass, "findbar");
}

static void find_bar_init(FindBar* self) {
    self->state = new _FindBar::State();
    gtk_widget_init_template(GTK_WIDGET(self));
    gtk_image_set_from_icon_name(GTK_IMAGE(self->magnifier),
                                 std::string(ostrel::Symbols::icon("magnifyingglass")).c_str());
    ostrel::setToolButtonText(OSTREL_TOOL_BUTTON(self->previous),
                              ostrel::withShortcut("上一个", "win.find-previous").c_str());
    ostrel::setToolButtonText(OSTREL_TOOL_BUTTON(self->next),
                              ostrel::withShortcut("下一个", "win.find-next").c_str());
    ostrel::setToolButtonText(OSTREL_TOOL_BUTTON(self->close), "结束查找  Esc");
    g_signal_connect(self->field, "changed", G_CALLBACK(ostrel::onChanged), self);
    g_signal_connect(self->field, "activate", G_CALLBACK(ostrel::onActivate), self);
    g_signal_connect(self->previous, "clicked", G_CALLBACK(ostrel::onPrevious), self);
    g_signal_connect(self->next, "clicked", G_CALLBACK(ostrel::onNext), self);
    g_signal_connect(self->close, "clicked", G_CALLBACK(ostrel::onClose), self);
    GtkEventController* focus = gtk_event_controller_focus_new();
    g_signal_connect(focus, "enter", G_CALLBACK(ostrel::onFocusEnter), self);
    g_signal_connect(focus, "leave", G_CALLBACK(ostrel::onFocusLeave), self);
    gtk_widget_add_controller(self->field, focus);
}
