/*
 * Fills a templated column with one icon button per main destination and gives the buttons their
 * window actions, so a click needs no handler here. The only live state is the unread dot: it is
 * created hidden with its button, and binding a page then drives its visibility through a
 * subscription. The instance's members must exist before the buttons are built, because building
 * stores the dot there, and they last until finalize.
 */
#include "ui/NavigationRail.h"
#include "ui/DecorativeIcon.h"

#include <string>
#include <vector>

#include "site/Destination.h"
#include "ui/Ostrel.h"
#include "ui/Shortcuts.h"
#include "ui/Symbols.h"
#include "ui/TitleStripContent.h"
#include "ui/ToolButton.h"
#include "ui/UiResources.h"
#include "ui/ViewTemplate.h"

struct _OstrelNavigationRail {
    GtkWidget parent_instance;
    GtkWidget* column;
    GtkWidget* logo;
    GtkWidget* rows;
    GtkWidget* publish;
    GtkWidget* publishSymbol;
    GtkWidget* help;
    GtkWidget* settings;
    struct Members {
        std::vector<ostrel::Subscription> subscriptions;
        // Owned by the overlay inside its button; this pointer only borrows it.
        GtkWidget* dot = nullptr; // the unread dot, in the messages button
    } * members;
};

G_DEFINE_FINAL_TYPE(OstrelNavigationRail, ostrel_navigation_rail, GTK_TYPE_WIDGET)

namespace ostrel {
namespace {

// The button must implement GtkActionable. The path is copied into a string because the "s" format
// needs a terminated one.
void go(GtkWidget* button, std::string_view path) {
    gtk_actionable_set_action_name(GTK_ACTIONABLE(button), "win.go");
    gtk_actionable_set_action_target(GTK_ACTIONABLE(button), "s", std::string(path).c_str());
}

GtkWidget* railRow(OstrelNavigationRail* rail, std::size_t position) {
    const Destination& destination = Destination::main[position];
    const std::string label(destination.label);
    GtkWidget* row = gtk_button_new();
    styleMotionButton(row, 0.98, 12, true);
    gtk_widget_add_css_class(row, "rail-row");
    gtk_widget_set_halign(row, GTK_ALIGN_CENTER);
    go(row, destination.path);
    // The tooltip is looked up with the action in its detailed form, the same action and target
    // that the click activates.
    gtk_widget_set_tooltip_text(
        row, Shortcuts::tooltip(label, "win.go('" + std::string(destination.path) + "')").c_str());
    Shortcuts::keepTooltipOnOneLine(row);
    // The button shows only an icon, so the destination's label is given to assistive technology
    // here.
    gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    GtkWidget* content = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(content),
                          newDecorativeIcon(std::string(Symbols::icon(destination.symbol)).c_str()));
    // Positions count from 0, so the fifth main destination carries the dot. Reordering the
    // destinations means changing this number, and the list must reach this far for the dot to
    // exist.
    if (position == 4) {
        GtkWidget* dot = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_widget_add_css_class(dot, "rail-dot");
        gtk_widget_set_halign(dot, GTK_ALIGN_END);
        gtk_widget_set_valign(dot, GTK_ALIGN_START);
        // Clicks on the dot pass through to the button beneath it.
        gtk_widget_set_can_target(dot, FALSE);
        gtk_widget_set_visible(dot, FALSE);
        gtk_overlay_add_overlay(GTK_OVERLAY(content), dot);
        rail->members->dot = dot;
    }
    gtk_button_set_child(GTK_BUTTON(row), content);
    return row;
}

void dispose(GObject* object) {
    // The subscription callback uses the dot, so it has to end before the child widgets are taken
    // down.
    OSTREL_NAVIGATION_RAIL(object)->members->subscriptions.clear();
    disposeView(GTK_WIDGET(object), OSTREL_TYPE_NAVIGATION_RAIL);
    G_OBJECT_CLASS(ostrel_navigation_rail_parent_class)->dispose(object);
}

void finalize(GObject* object) {
    // The members are freed here and not in dispose, because GObject may run dispose more than
    // once and it reads them each time.
    delete OSTREL_NAVIGATION_RAIL(object)->members;
    G_OBJECT_CLASS(ostrel_navigation_rail_parent_class)->finalize(object);
}

} // namespace

void bindNavigationRail(OstrelNavigationRail* rail, const PageState& page) {
    auto& subscriptions = rail->members->subscriptions;
    // Binding again drops the previous page first, so only one page drives the dot.
    subscriptions.clear();
    subscriptions.push_back(page.unread.watch([rail](const std::string& unread) {
        gtk_widget_set_visible(rail->members->dot, TitleStripContent::showsUnread(unread));
    }));
}

// Both branches set the same properties, so the rail can be switched back and forth or set twice
// to the same size. Going small takes 4 pixels from each gap, 5 from the margin below the column
// and 7 from the one below the logo.
void setNavigationRailSmall(OstrelNavigationRail* rail, bool small) {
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

// Each name has to be both a field of the instance struct and an id in the template.
#define BIND(name) gtk_widget_class_bind_template_child(widgetClass, OstrelNavigationRail, name)

static void ostrel_navigation_rail_class_init(OstrelNavigationRailClass* klass) {
    ostrel::UiResources::ensure();
    // The template refers to these types by name, which GtkBuilder can resolve only once they are
    // registered.
    g_type_ensure(OSTREL_TYPE_TOOL_BUTTON);
    g_type_ensure(OSTREL_TYPE_LOGO);
    G_OBJECT_CLASS(klass)->dispose = ostrel::dispose;
    G_OBJECT_CLASS(klass)->finalize = ostrel::finalize;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_template_from_resource(widgetClass, "/com/vemo/Ostrel/NavigationRail.ui");
    BIND(column);
    BIND(logo);
    BIND(rows);
    BIND(publish);
    BIND(publishSymbol);
    BIND(help);
    BIND(settings);
    // A direct GtkWidget subclass has no layout of its own; the bin layout gives the template's
    // child the rail's whole area.
    gtk_widget_class_set_layout_manager_type(widgetClass, GTK_TYPE_BIN_LAYOUT);
    gtk_widget_class_set_css_name(widgetClass, "navigationrail");
}

#undef BIND

static void ostrel_navigation_rail_init(OstrelNavigationRail* self) {
    using namespace ostrel;
    // Created before the loop below, because railRow() writes the dot into it.
    self->members = new _OstrelNavigationRail::Members();
    gtk_widget_init_template(GTK_WIDGET(self));
    for (std::size_t i = 0; i < Destination::main.size(); ++i) {
        // The divider goes in before the sixth destination, so five buttons stand above it; with
        // five or fewer destinations there is none.
        if (i == 5) {
            GtkWidget* divider = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
            gtk_widget_add_css_class(divider, "rail-divider");
            gtk_widget_set_halign(divider, GTK_ALIGN_CENTER);
            gtk_box_append(GTK_BOX(self->rows), divider);
        }
        gtk_box_append(GTK_BOX(self->rows), railRow(self, i));
    }
    gtk_image_set_from_icon_name(GTK_IMAGE(self->publishSymbol), std::string(Symbols::icon("plus")).c_str());
    gtk_widget_set_tooltip_text(self->publish, Shortcuts::tooltip("发布", "win.panel('publish')").c_str());
    Shortcuts::keepTooltipOnOneLine(self->publish);
    setToolButtonText(OSTREL_TOOL_BUTTON(self->settings), Shortcuts::tooltip("设置", "app.settings").c_str());
    // The logo and the help button get the same action as the rows, each with its own path as the
    // target.
    go(self->logo, Destination::home.path);
    go(self->help, Destination::help.path);
}
