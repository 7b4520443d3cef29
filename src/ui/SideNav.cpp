#include "ui/SideNav.h"

#include <array>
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

struct _SideNav {
    GtkWidget parent_instance;
    GtkWidget* column;
    GtkWidget* startControls;
    GtkWidget* collapse;
    GtkWidget* wordmark;
    GtkWidget* wordmarkLogo;
    GtkWidget* rows;
    GtkWidget* publish;
    GtkWidget* publishSymbol;
    GtkWidget* help;
    GtkWidget* helpSymbol;
    GtkWidget* settings;
    struct State {
        std::weak_ptr<ostrel::Workspace> session;
        std::vector<ostrel::Subscription> subscriptions;
        std::array<GtkWidget*, ostrel::Destination::main.size()> rows{};
        GtkWidget* unread = nullptr;
        bool compact = false;
        bool small = false;
    } * state;
};

G_DEFINE_FINAL_TYPE(SideNav, side_nav, GTK_TYPE_WIDGET)

namespace ostrel {
namespace {

using Property = Workspace::Property;

// The row whose tooltip says more than its label.
std::string rowTitle(std::size_t position) {
    switch (position) {
    case 5:
        return "工作台 · 最近成果与任务";
    case 6:
        return "收藏与已获得的资源";
    case 8:
        return "任务中心与工作包";
    default:
        return std::string(Destination::main[position].label);
    }
}

std::shared_ptr<Workspace> sessionOf(SideNav* nav) {
    return nav->state->session.lock();
}

void redrawSelection(SideNav* nav, const Workspace& session) {
    const auto selected = session.selected();
    for (std::size_t i = 0; i < Destination::main.size(); ++i) {
        GtkWidget* row = nav->state->rows[i];
        const bool isSelected = selected && *selected == Destination::main[i];
        if (isSelected) {
            gtk_widget_add_css_class(row, "selected");
            gtk_widget_add_css_class(row, "glass");
            gtk_widget_add_css_class(row, "tint-section");
            gtk_widget_add_css_class(row, "section-pill");
            gtk_widget_remove_css_class(row, "highlight");
        } else {
            gtk_widget_remove_css_class(row, "selected");
            gtk_widget_remove_css_class(row, "glass");
            gtk_widget_remove_css_class(row, "tint-section");
            gtk_widget_remove_css_class(row, "section-pill");
            gtk_widget_add_css_class(row, "highlight");
        }
        gtk_accessible_update_state(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_STATE_SELECTED, isSelected, -1);
    }
}

void redrawUnread(SideNav* nav, const Workspace& session) {
    const bool shown = TitleStripContent::showsUnread(session.unread());
    gtk_widget_set_visible(nav->state->unread, shown);
    gtk_label_set_text(GTK_LABEL(nav->state->unread), shown ? session.unread().c_str() : "");
}

void redraw(SideNav* nav, std::optional<Property> property) {
    auto session = sessionOf(nav);
    if (!session) {
        return;
    }
    if (!property || *property == Property::url) {
        redrawSelection(nav, *session);
    }
    if (!property || *property == Property::unread) {
        redrawUnread(nav, *session);
    }
}

void go(SideNav* nav, std::string_view path) {
    if (auto session = sessionOf(nav)) {
        session->go(std::string(path));
    }
}

void onRow(GtkButton* row, SideNav* nav) {
    const auto position = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(row), "position"));
    go(nav, Destination::main[position].path);
}

void onWordmark(GtkButton*, SideNav* nav) {
    go(nav, Destination::home.path);
}
void onHelp(GtkButton*, SideNav* nav) {
    go(nav, Destination::help.path);
}

void onCollapse(GtkButton*, SideNav* nav) {
    if (auto session = sessionOf(nav)) {
        session->toggleSidebar(nav->state->compact);
    }
}

void onPublish(GtkButton*, SideNav* nav) {
    if (auto session = sessionOf(nav)) {
        session->show(Panel::publish);
    }
}

void onSettings(GtkButton*, SideNav* nav) {
    if (auto session = sessionOf(nav)) {
        session->show(Panel::settings);
    }
}

GtkWidget* sectionHead() {
    GtkWidget* head = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* divider = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_widget_add_css_class(divider, "section-divider");
    gtk_box_append(GTK_BOX(head), divider);
    GtkWidget* title = GTK_WIDGET(g_object_new(GTK_TYPE_LABEL, "label", "我的空间", "xalign", 0.0f,
                                               "accessible-role", GTK_ACCESSIBLE_ROLE_HEADING, nullptr));
    gtk_widget_add_css_class(title, "section-head");
    gtk_box_append(GTK_BOX(head), title);
    return head;
}

// One row: the destination's symbol, its label, and on the messages row the unread badge.
GtkWidget* sectionRow(SideNav* nav, std::size_t position) {
    const Destination& destination = Destination::main[position];
    GtkWidget* row = gtk_button_new();
    styleMotionButton(row, 0.985, 14, true);
    gtk_widget_add_css_class(row, "section-row");
    g_object_set_data(G_OBJECT(row), "position", GSIZE_TO_POINTER(position));
    const std::string label(destination.label);
    gtk_widget_set_tooltip_text(
        row, withShortcut(rowTitle(position), "win.section-" + std::to_string(position + 1)).c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    gtk_box_append(GTK_BOX(content),
                   gtk_image_new_from_icon_name(std::string(Symbols::icon(destination.symbol)).c_str()));
    GtkWidget* text = gtk_label_new(label.c_str());
    gtk_label_set_ellipsize(GTK_LABEL(text), PANGO_ELLIPSIZE_END);
    gtk_label_set_xalign(GTK_LABEL(text), 0);
    gtk_widget_set_hexpand(text, TRUE);
    gtk_widget_set_margin_end(text, 4);
    gtk_box_append(GTK_BOX(content), text);
    if (position == 4) {
        nav->state->unread = gtk_label_new(nullptr);
        gtk_widget_add_css_class(nav->state->unread, "unread-badge");
        gtk_widget_set_valign(nav->state->unread, GTK_ALIGN_CENTER);
        gtk_widget_set_visible(nav->state->unread, FALSE);
        gtk_box_append(GTK_BOX(content), nav->state->unread);
    }
    gtk_button_set_child(GTK_BUTTON(row), content);
    g_signal_connect(row, "clicked", G_CALLBACK(onRow), nav);
    return row;
}

void dispose(GObject* object) {
    OSTREL_SIDE_NAV(object)->state->subscriptions.clear();
    disposeView(GTK_WIDGET(object), OSTREL_TYPE_SIDE_NAV);
    G_OBJECT_CLASS(side_nav_parent_class)->dispose(object);
}

void finalize(GObject* object) {
    delete OSTREL_SIDE_NAV(object)->state;
    G_OBJECT_CLASS(side_nav_parent_class)->finalize(object);
}

} // namespace

void bindSideNav(SideNav* nav, const std::shared_ptr<Workspace>& session) {
    nav->state->session = session;
    nav->state->subscriptions.clear();
    nav->state->subscriptions.push_back(
        session->subscribe([nav](Property property) { redraw(nav, property); }));
    redraw(nav, std::nullopt);
}

void setSideNavMode(SideNav* nav, bool compact, bool small) {
    nav->state->compact = compact;
    nav->state->small = small;
    if (small) {
        gtk_widget_add_css_class(nav->column, "small");
    } else {
        gtk_widget_remove_css_class(nav->column, "small");
    }
    gtk_box_set_spacing(GTK_BOX(nav->rows), small ? 2 : 5);
    setLogoSize(OSTREL_LOGO(nav->wordmarkLogo), small ? 36 : 43);
    // The drawer floats over the strip, whose own window buttons stay visible beside it.
    gtk_widget_set_visible(nav->startControls, !compact);
}

GtkWidget* sideNavRow(SideNav* nav, std::size_t position) {
    return nav->state->rows.at(position);
}

} // namespace ostrel

#define BIND(name) gtk_widget_class_bind_template_child(widgetClass, SideNav, name)

static void side_nav_class_init(SideNavClass* klass) {
    G_OBJECT_CLASS(klass)->dispose = ostrel::dispose;
    G_OBJECT_CLASS(klass)->finalize = ostrel::finalize;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    ostrel::StyleKit::registerResources();
    g_type_ensure(OSTREL_TYPE_TOOL_BUTTON);
    g_type_ensure(OSTREL_TYPE_LOGO);
    gtk_widget_class_set_template_from_resource(widgetClass, ostrel::templateResource("SideNav").c_str());
    BIND(column);
    BIND(startControls);
    BIND(collapse);
    BIND(wordmark);
    BIND(wordmarkLogo);
    BIND(rows);
    BIND(publish);
    BIND(publishSymbol);
    BIND(help);
    BIND(helpSymbol);
    BIND(settings);
    gtk_widget_class_set_layout_manager_type(widgetClass, GTK_TYPE_BIN_LAYOUT);
    gtk_widget_class_set_css_name(widgetClass, "sidenav");
}

#undef BIND

static void side_nav_init(SideNav* self) {
    using namespace ostrel;
    self->state = new _SideNav::State();
    gtk_widget_init_template(GTK_WIDGET(self));
    for (std::size_t i = 0; i < Destination::main.size(); ++i) {
        if (i == 5) {
            gtk_box_append(GTK_BOX(self->rows), sectionHead());
        }
        self->state->rows[i] = sectionRow(self, i);
        gtk_box_append(GTK_BOX(self->rows), self->state->rows[i]);
    }
    gtk_image_set_from_icon_name(GTK_IMAGE(self->publishSymbol), std::string(Symbols::icon("plus")).c_str());
    gtk_image_set_from_icon_name(GTK_IMAGE(self->helpSymbol),
                                 std::string(Symbols::icon("questionmark.circle")).c_str());
    gtk_widget_set_tooltip_text(self->publish, withShortcut("发布", "win.publish").c_str());
    setToolButtonText(OSTREL_TOOL_BUTTON(self->settings), withShortcut("设置", "win.settings").c_str());
    setToolButtonText(OSTREL_TOOL_BUTTON(self->collapse),
                      withShortcut("收起侧栏", "win.toggle-sidebar").c_str());
    g_signal_connect(self->collapse, "clicked", G_CALLBACK(onCollapse), self);
    g_signal_connect(self->wordmark, "clicked", G_CALLBACK(onWordmark), self);
    g_signal_connect(self->publish, "clicked", G_CALLBACK(onPublish), self);
    g_signal_connect(self->help, "clicked", G_CALLBACK(onHelp), self);
    g_signal_connect(self->settings, "clicked", G_CALLBACK(onSettings), self);
    setSideNavMode(self, false, false);
}
