#include "ui/NavigationRail.h"

#include <string>
#include <vector>

#include "site/Destination.h"
#include "ui/Ostrel.h"
#include "ui/Shortcuts.h"
#include "ui/StyleKit.h"
#include "ui/Symbols.h"
#include "ui/TitleStripContent.h"
#include "ui/ToolButton.h"
#include "ui/ViewTemplate.h"

struct _NavigationRail {
    GtkWidget parent_instance;
    GtkWidget* column;
    GtkWidget* logo;
    GtkWidget* rows;
    GtkWidget* publish;
    GtkWidget* publishSymbol;
    GtkWidget* help;
    GtkWidget* settings;
    struct State {
        std::weak_ptr<ostrel::Workspace> session;
        std::vector<ostrel::Subscription> subscriptions;
        GtkWidget* dot = nullptr;
        GtkWidget* divider = nullptr;
    } * state;
};

G_DEFINE_FINAL_TYPE(NavigationRail, navigation_rail, GTK_TYPE_WIDGET)

namespace ostrel {
namespace {

std::shared_ptr<Workspace> sessionOf(NavigationRail* rail) {
    return rail->state->session.lock();
}

void redrawUnread(NavigationRail* rail) {
    if (auto session = sessionOf(rail)) {
        gtk_widget_set_visible(rail->state->dot, TitleStripContent::showsUnread(session->unread()));
    }
}

void go(NavigationRail* rail, std::string_view path) {
    if (auto session = sessionOf(rail)) {
        session->go(std::string(path));
    }
}

void onRow(GtkButton* row, NavigationRail* rail) {
    go(rail, Destination::main[GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(row), "position"))].path);
}
void onLogo(GtkButton*, NavigationRail* rail) {
    go(rail, Destination::home.path);
}
void onHelp(GtkButton*, NavigationRail* rail) {
    go(rail, Destination::help.path);
}

void openPanel(NavigationRail* rail, Panel panel) {
    if (auto session = sessionOf(rail)) {
        session->show(panel);
    }
}
void onPublish(GtkButton*, NavigationRail* rail) {
    openPanel(rail, Panel::publish);
}
void onSettings(GtkButton*, NavigationRail* rail) {
    openPanel(rail, Panel::settings);
}

GtkWidget* railRow(NavigationRail* rail, std::size_t position) {
    const Destination& destination = Destination::main[position];
    const std::string label(destination.label);
    GtkWidget* row = gtk_button_new();
    styleMotionButton(row, 0.98, 12, true);
    gtk_widget_add_css_class(row, "rail-row");
    gtk_widget_set_halign(row, GTK_ALIGN_CENTER);
    g_object_set_data(G_OBJECT(row), "position", GSIZE_TO_POINTER(position));
    gtk_widget_set_tooltip_text(row,
                                withShortcut(label, "win.section-" + std::to_string(position + 1)).c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    GtkWidget* content = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(content), gtk_image_new_from_icon_name(
                                                    std::string(Symbols::icon(destination.symbol)).c_str()));
    if (position == 4) {
        rail->state->dot = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_widget_add_css_class(rail->state->dot, "rail-dot");
        gtk_widget_set_halign(rail->state->dot, GTK_ALIGN_END);
        gtk_widget_set_valign(rail->state->dot, GTK_ALIGN_START);
        gtk_widget_set_can_target(rail->state->dot, FALSE);
        gtk_widget_set_visible(rail->state->dot, FALSE);
        gtk_overlay_add_overlay(GTK_OVERLAY(content), rail->state->dot);
    }
    gtk_button_set_child(GTK_BUTTON(row), content);
    g_signal_connect(row, "clicked", G_CALLBACK(onRow), rail);
    return row;
}

void dispose(GObject* object) {
    OSTREL_NAVIGATION_RAIL(object)->state->subscriptions.clear();
    disposeView(GTK_WIDGET(object), OSTREL_TYPE_NAVIGATION_RAIL);
    G_OBJECT_CLASS(navigation_rail_parent_class)->dispose(object);
}

void finalize(GObject* object) {
    delete OSTREL_NAVIGATION_RAIL(object)->state;
    G_OBJECT_CLASS(navigation_rail_parent_class)->finalize(object);
}

} // namespace

void bindNavigationRail(NavigationRail* rail, const std::shared_ptr<Workspace>& session) {
    rail->state->session = session;
    rail->state->subscriptions.clear();
    rail->state->subscriptions.push_back(session->subscribe([rail](Workspace::Property property) {
        if (property == Workspace::Property::unread) {
            redrawUnread(rail);
        }
    }));
    redrawUnread(rail);
}

void setNavigationRailSmall(NavigationRail* rail, bool small) {
    if (small) {
        gtk_widget_add_css_class(rail->column, "small");
    } else {
        gtk_widget_remove_css_class(rail->column, "small");
    }
    gtk_box_set_spacing(GTK_BOX(rail->column), small ? 3 : 7);
    gtk_box_set_spacing(GTK_BOX(rail->rows), small ? 3 : 7);
    gtk_widget_set_margin_bottom(rail->column, small ? 10 : 15);
    gtk_widget_set_margin_bottom(rail->logo, small ? 2 : 9);
}

} // namespace ostrel

#define BIND(name) gtk_widget_class_bind_template_child(widgetClass, NavigationRail, name)

static void navigation_rail_class_init(NavigationRailClass* klass) {
    G_OBJECT_CLASS(klass)->dispose = ostrel::dispose;
    G_OBJECT_CLASS(klass)->finalize = ostrel::finalize;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    ostrel::StyleKit::registerResources();
    g_type_ensure(OSTREL_TYPE_TOOL_BUTTON);
    g_type_ensure(OSTREL_TYPE_LOGO);
    gtk_widget_class_set_template_from_resource(widgetClass,
                                                ostrel::templateResource("NavigationRail").c_str());
    BIND(column);
    BIND(logo);
    BIND(rows);
    BIND(publish);
    BIND(publishSymbol);
    BIND(help);
    BIND(settings);
    gtk_widget_class_set_layout_manager_type(widgetClass, GTK_TYPE_BIN_LAYOUT);
    gtk_widget_class_set_css_name(widgetClass, "navigationrail");
}

#undef BIND

static void navigation_rail_init(NavigationRail* self) {
    using namespace ostrel;
    self->state = new _NavigationRail::State();
    gtk_widget_init_template(GTK_WIDGET(self));
    for (std::size_t i = 0; i < Destination::main.size(); ++i) {
        if (i == 5) {
            GtkWidget* divider = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
            gtk_widget_add_css_class(divider, "rail-divider");
            gtk_widget_set_halign(divider, GTK_ALIGN_CENTER);
            gtk_box_append(GTK_BOX(self->rows), divider);
        }
        gtk_box_append(GTK_BOX(self->rows), railRow(self, i));
    }
    gtk_image_set_from_icon_name(GTK_IMAGE(self->publishSymbol), std::string(Symbols::icon("plus")).c_str());
    gtk_widget_set_tooltip_text(self->publish, withShortcut("发布", "win.publish").c_str());
    setToolButtonText(OSTREL_TOOL_BUTTON(self->settings), withShortcut("设置", "win.settings").c_str());
    g_signal_connect(self->logo, "clicked", G_CALLBACK(onLogo), self);
    g_signal_connect(self->publish, "clicked", G_CALLBACK(onPublish), self);
    g_signal_connect(self->help, "clicked", G_CALLBACK(onHelp), self);
    g_signal_connect(self->settings, "clicked", G_CALLBACK(onSettings), self);
}
