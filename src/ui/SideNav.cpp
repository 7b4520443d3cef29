/*
 * Builds the sidebar's destination rows in code, puts them into a templated frame, and keeps them
 * in step with the page's URL and unread text. Navigation runs through the "win.go" action with
 * the path as its target, so the rows need no click handlers. The rows must exist before
 * bindSideNav subscribes, because the redraw functions write straight to the stored row and badge
 * pointers. The row positions follow the main destination list, and several special cases below
 * depend on that order.
 */
#include "ui/SideNav.h"
#include "ui/DecorativeIcon.h"

#include <array>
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

struct _OstrelSideNav {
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
    // GObject allocates the instance as zeroed memory without running C++ constructors, so the
    // members that need them live in a separate object, created in init and deleted in finalize.
    struct State {
        std::vector<ostrel::Subscription> subscriptions;
        std::array<GtkWidget*, ostrel::Destination::main.size()> rows{};
        GtkWidget* unread = nullptr;
        bool compact = false;
        bool small = false;
    } * state;
};

G_DEFINE_FINAL_TYPE(OstrelSideNav, ostrel_side_nav, GTK_TYPE_WIDGET)

namespace ostrel {
namespace {

// The row whose tooltip says more than its label.
std::string rowTitle(std::size_t position) {
    // The numbers are positions in Destination::main. Reordering that list means changing them
    // here, along with the badge position in sectionRow and the heading position in the instance
    // init.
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

void redrawSelection(OstrelSideNav* nav, const std::optional<Url>& url) {
    // Without a URL the lookup gets an empty path. When it finds no destination, every row is
    // drawn unselected.
    const auto selected = Destination::selected(url ? url->path() : std::string());
    for (std::size_t i = 0; i < Destination::main.size(); ++i) {
        GtkWidget* row = nav->state->rows[i];
        const bool isSelected = selected && *selected == Destination::main[i];
        // The selected row carries the tinted glass pill; only the others highlight on hover.
        for (const char* name : {"selected", "glass", "tint-section", "section-pill"}) {
            if (isSelected) {
                gtk_widget_add_css_class(row, name);
            } else {
                gtk_widget_remove_css_class(row, name);
            }
        }
        if (isSelected) {
            gtk_widget_remove_css_class(row, "highlight");
        } else {
            gtk_widget_add_css_class(row, "highlight");
        }
        // Assistive technology does not see the style classes, so the selection is also told as a
        // state; -1 ends the argument list.
        gtk_accessible_update_state(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_STATE_SELECTED, isSelected, -1);
    }
}

void redrawUnread(OstrelSideNav* nav, const std::string& unread) {
    const bool shown = TitleStripContent::showsUnread(unread);
    // The badge is hidden as well as emptied, so that it leaves no gap at the end of the row.
    gtk_widget_set_visible(nav->state->unread, shown);
    gtk_label_set_text(GTK_LABEL(nav->state->unread), shown ? unread.c_str() : "");
}

void go(GtkWidget* button, std::string_view path) {
    gtk_actionable_set_action_name(GTK_ACTIONABLE(button), "win.go");
    // The "s" format makes the target a string variant, so "/community" gives the same action as
    // the detailed name win.go('/community').
    gtk_actionable_set_action_target(GTK_ACTIONABLE(button), "s", std::string(path).c_str());
}

GtkWidget* sectionHead() {
    GtkWidget* head = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* divider = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_widget_add_css_class(divider, "section-divider");
    gtk_box_append(GTK_BOX(head), divider);
    // The role is passed at construction because an accessible role cannot be changed once it is
    // set.
    GtkWidget* title = GTK_WIDGET(g_object_new(GTK_TYPE_LABEL, "label", "我的空间", "xalign", 0.0f,
                                               "accessible-role", GTK_ACCESSIBLE_ROLE_HEADING, nullptr));
    gtk_widget_add_css_class(title, "section-head");
    gtk_box_append(GTK_BOX(head), title);
    return head;
}

// One row: the destination's symbol, its label, and on the messages row the unread badge.
GtkWidget* sectionRow(OstrelSideNav* nav, std::size_t position) {
    const Destination& destination = Destination::main[position];
    GtkWidget* row = gtk_button_new();
    styleMotionButton(row, 0.985, 14, true);
    gtk_widget_add_css_class(row, "section-row");
    go(row, destination.path);
    const std::string label(destination.label);
    // The shortcut is looked up by the detailed name, so its quotes and path must match the action
    // table's text exactly; otherwise the tooltip shows the title alone.
    gtk_widget_set_tooltip_text(
        row,
        Shortcuts::tooltip(rowTitle(position), "win.go('" + std::string(destination.path) + "')").c_str());
    Shortcuts::keepTooltipOnOneLine(row);
    // The accessible name stays the short label, even where the tooltip has a longer description
    // or a shortcut.
    gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    gtk_box_append(GTK_BOX(content),
                   newDecorativeIcon(std::string(Symbols::icon(destination.symbol)).c_str()));
    GtkWidget* text = gtk_label_new(label.c_str());
    // A label too long for the column ends in an ellipsis instead of widening the sidebar; hexpand
    // pushes the badge to the far end.
    gtk_label_set_ellipsize(GTK_LABEL(text), PANGO_ELLIPSIZE_END);
    gtk_label_set_xalign(GTK_LABEL(text), 0);
    gtk_widget_set_hexpand(text, TRUE);
    gtk_widget_set_margin_end(text, 4);
    gtk_box_append(GTK_BOX(content), text);
    // This position creates the one badge that redrawUnread writes to. It starts hidden and stays
    // so until an unread text asks for it.
    if (position == 4) {
        nav->state->unread = gtk_label_new(nullptr);
        gtk_widget_add_css_class(nav->state->unread, "unread-badge");
        gtk_widget_set_valign(nav->state->unread, GTK_ALIGN_CENTER);
        gtk_widget_set_visible(nav->state->unread, FALSE);
        gtk_box_append(GTK_BOX(content), nav->state->unread);
    }
    gtk_button_set_child(GTK_BUTTON(row), content);
    return row;
}

void dispose(GObject* object) {
    // The subscriptions go first: their callbacks hold a plain pointer to this view and write to
    // widgets that are about to be released.
    OSTREL_SIDE_NAV(object)->state->subscriptions.clear();
    disposeView(GTK_WIDGET(object), OSTREL_TYPE_SIDE_NAV);
    G_OBJECT_CLASS(ostrel_side_nav_parent_class)->dispose(object);
}

void finalize(GObject* object) {
    // GObject may run dispose more than once, and dispose reads the state, so the state is deleted
    // here, where it can no longer be needed.
    delete OSTREL_SIDE_NAV(object)->state;
    G_OBJECT_CLASS(ostrel_side_nav_parent_class)->finalize(object);
}

} // namespace

void bindSideNav(OstrelSideNav* nav, const PageState& page) {
    auto& subscriptions = nav->state->subscriptions;
    // Binding again replaces the earlier page: dropping the old subscriptions first keeps two
    // pages from drawing into the same rows.
    subscriptions.clear();
    subscriptions.push_back(
        page.url.watch([nav](const std::optional<Url>& url) { redrawSelection(nav, url); }));
    subscriptions.push_back(
        page.unread.watch([nav](const std::string& unread) { redrawUnread(nav, unread); }));
}

// Can be called again at any time: each setting is written for both cases, so leaving a mode
// undoes what entering it did.
void setSideNavMode(OstrelSideNav* nav, bool compact, bool small) {
    nav->state->compact = compact;
    nav->state->small = small;
    if (small) {
        gtk_widget_add_css_class(nav->column, "small");
    } else {
        gtk_widget_remove_css_class(nav->column, "small");
    }
    // A short window saves height twice: the gap between rows drops from 5 to 2 and the logo from
    // 43 to 36.
    gtk_box_set_spacing(GTK_BOX(nav->rows), small ? 2 : 5);
    setLogoSize(OSTREL_LOGO(nav->wordmarkLogo), small ? 36 : 43);
    // The drawer floats over the strip, whose own window buttons stay visible beside it.
    gtk_widget_set_visible(nav->startControls, !compact);
}

GtkWidget* sideNavRow(OstrelSideNav* nav, std::size_t position) {
    // at() checks the range and throws std::out_of_range for a position past the last destination.
    return nav->state->rows.at(position);
}

} // namespace ostrel

#define BIND(name) gtk_widget_class_bind_template_child(widgetClass, OstrelSideNav, name)

static void ostrel_side_nav_class_init(OstrelSideNavClass* klass) {
    G_OBJECT_CLASS(klass)->dispose = ostrel::dispose;
    G_OBJECT_CLASS(klass)->finalize = ostrel::finalize;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    ostrel::UiResources::ensure();
    // Types register on first use, and the template refers to them by name. Without these calls
    // GtkBuilder could meet a name that GObject does not know yet.
    g_type_ensure(OSTREL_TYPE_TOOL_BUTTON);
    g_type_ensure(OSTREL_TYPE_LOGO);
    gtk_widget_class_set_template_from_resource(widgetClass, "/com/vemo/Ostrel/SideNav.ui");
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
    // A direct GtkWidget subclass has no layout of its own; the bin layout gives its child the
    // full space.
    gtk_widget_class_set_layout_manager_type(widgetClass, GTK_TYPE_BIN_LAYOUT);
    gtk_widget_class_set_css_name(widgetClass, "sidenav");
    gtk_widget_class_set_accessible_role(widgetClass, GTK_ACCESSIBLE_ROLE_GROUP);
}

#undef BIND

static void ostrel_side_nav_init(OstrelSideNav* self) {
    using namespace ostrel;
    // Comes before the rows are made, because sectionRow stores the badge in it.
    self->state = new _OstrelSideNav::State();
    gtk_widget_init_template(GTK_WIDGET(self));
    gtk_accessible_update_property(GTK_ACCESSIBLE(self), GTK_ACCESSIBLE_PROPERTY_LABEL, "侧栏", -1);
    for (std::size_t i = 0; i < Destination::main.size(); ++i) {
        // The heading goes in before row 5, so rows 0 to 4 stand above it. From there on a child's
        // place in the box is one more than its position, which is why rows are found through the
        // stored array.
        if (i == 5) {
            gtk_box_append(GTK_BOX(self->rows), sectionHead());
        }
        self->state->rows[i] = sectionRow(self, i);
        gtk_box_append(GTK_BOX(self->rows), self->state->rows[i]);
    }
    // The temporary string gives c_str() a terminated text and lives until the call returns.
    gtk_image_set_from_icon_name(GTK_IMAGE(self->publishSymbol), std::string(Symbols::icon("plus")).c_str());
    gtk_image_set_from_icon_name(GTK_IMAGE(self->helpSymbol),
                                 std::string(Symbols::icon("questionmark.circle")).c_str());
    gtk_widget_set_tooltip_text(self->publish, Shortcuts::tooltip("发布", "win.panel('publish')").c_str());
    Shortcuts::keepTooltipOnOneLine(self->publish);
    setToolButtonText(OSTREL_TOOL_BUTTON(self->settings), Shortcuts::tooltip("设置", "app.settings").c_str());
    setToolButtonText(OSTREL_TOOL_BUTTON(self->collapse),
                      Shortcuts::tooltip("收起侧栏", "win.toggle-sidebar").c_str());
    go(self->wordmark, Destination::home.path);
    go(self->help, Destination::help.path);
    // Puts the spacing, logo size and start controls into the normal mode through the same code
    // that later changes them.
    setSideNavMode(self, false, false);
}
