#include "ui/TitleStrip.h"

#include <string>
#include <vector>

#include "site/Destination.h"
#include "ui/Shortcuts.h"
#include "ui/StyleKit.h"
#include "ui/Symbols.h"
#include "ui/TitleStripContent.h"
#include "ui/ToolButton.h"
#include "ui/ViewTemplate.h"

struct _TitleStrip {
    GtkWidget parent_instance;
    GtkWidget* row;
    GtkWidget* startControls;
    GtkWidget* sidebarButton;
    GtkWidget* back;
    GtkWidget* forward;
    GtkWidget* reload;
    GtkWidget* quickGo;
    GtkWidget* quickGoSymbol;
    GtkWidget* quickGoShortcut;
    GtkWidget* foreignHost;
    GtkWidget* lock;
    GtkWidget* host;
    GtkWidget* operationsEntry;
    GtkWidget* operationsSymbol;
    GtkWidget* operationsLabel;
    GtkWidget* skillButton;
    GtkWidget* skillSymbol;
    GtkWidget* skillText;
    GtkWidget* share;
    GtkWidget* downloads;
    GtkWidget* downloadBadge;
    GtkWidget* more;
    GtkWidget* endControls;
    struct State {
        std::weak_ptr<ostrel::Workspace> session;
        std::vector<ostrel::Subscription> subscriptions;
        bool collapsed = true;
        bool rail = false;
        bool compact = false;
    } * state;
};

G_DEFINE_FINAL_TYPE(TitleStrip, title_strip, GTK_TYPE_WIDGET)

namespace ostrel {
namespace {

using Property = Workspace::Property;

std::shared_ptr<Workspace> sessionOf(TitleStrip* strip) {
    return strip->state->session.lock();
}

void setIcon(GtkWidget* image, std::string_view symbol) {
    gtk_image_set_from_icon_name(GTK_IMAGE(image), std::string(Symbols::icon(symbol)).c_str());
}

void redrawNavigation(TitleStrip* strip, const Workspace& session) {
    gtk_widget_set_sensitive(strip->back, session.back());
    gtk_widget_set_sensitive(strip->forward, session.forward());
    auto* reload = OSTREL_TOOL_BUTTON(strip->reload);
    if (TitleStripContent::showsStop(session.loading(), session.ready())) {
        setToolButtonSymbol(reload, "xmark");
        setToolButtonText(reload, "停止");
    } else {
        setToolButtonSymbol(reload, "arrow.clockwise");
        setToolButtonText(reload, withShortcut("重新载入", "win.reload").c_str());
    }
}

void redrawCentre(TitleStrip* strip, const Workspace& session) {
    const auto host = TitleStripContent::foreignHost(session.site(), session.url());
    gtk_widget_set_visible(strip->quickGo, !host);
    gtk_widget_set_visible(strip->foreignHost, host.has_value());
    gtk_label_set_text(GTK_LABEL(strip->host), host.value_or("").c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(strip->foreignHost), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   host.value_or("").c_str(), -1);
    gtk_widget_set_visible(strip->operationsEntry, TitleStripContent::showsOperationsEntry(
                                                       session.showsOperationsEntry(), session.url()));
    gtk_widget_set_sensitive(strip->share, session.site().publicLink(session.url()).has_value());
}

void redraw(TitleStrip* strip, std::optional<Property> property) {
    auto session = sessionOf(strip);
    if (!session) {
        return;
    }
    if (!property || *property == Property::back || *property == Property::forward ||
        *property == Property::loading || *property == Property::ready) {
        redrawNavigation(strip, *session);
    }
    if (!property || *property == Property::url || *property == Property::showsOperationsEntry) {
        redrawCentre(strip, *session);
    }
}

void redrawLayout(TitleStrip* strip) {
    const auto& state = *strip->state;
    gtk_widget_set_visible(strip->sidebarButton, state.collapsed);
    // The window's own buttons on the leading side sit here unless the docked sidebar carries them.
    gtk_widget_set_visible(strip->startControls, state.collapsed);
    gtk_widget_set_margin_start(strip->row, state.rail ? 24 : 5);
    gtk_widget_set_visible(strip->skillText, TitleStripContent::showsSkillText(state.compact));
}

void onSidebar(GtkButton*, TitleStrip* strip) {
    if (auto session = sessionOf(strip)) {
        session->toggleSidebar(strip->state->compact);
    }
}

void onBack(GtkButton*, TitleStrip* strip) {
    if (auto session = sessionOf(strip)) {
        session->goBack();
    }
}

void onForward(GtkButton*, TitleStrip* strip) {
    if (auto session = sessionOf(strip)) {
        session->goForward();
    }
}

void onReload(GtkButton*, TitleStrip* strip) {
    auto session = sessionOf(strip);
    if (!session) {
        return;
    }
    // Decided again at the moment of the click, by the same rule that chose the symbol.
    if (TitleStripContent::showsStop(session->loading(), session->ready())) {
        session->web().stop();
    } else {
        session->reload();
    }
}

void openPanel(TitleStrip* strip, Panel panel) {
    if (auto session = sessionOf(strip)) {
        session->show(panel);
    }
}

void onQuickGo(GtkButton*, TitleStrip* strip) {
    openPanel(strip, Panel::palette);
}
void onSkills(GtkButton*, TitleStrip* strip) {
    openPanel(strip, Panel::skills);
}
void onDownloads(GtkButton*, TitleStrip* strip) {
    openPanel(strip, Panel::downloads);
}

void onShare(GtkButton*, TitleStrip* strip) {
    if (auto session = sessionOf(strip)) {
        session->share();
    }
}

void onOperations(GtkButton*, TitleStrip* strip) {
    if (auto session = sessionOf(strip)) {
        session->go(std::string(Destination::operations.path));
    }
}

void dispose(GObject* object) {
    OSTREL_TITLE_STRIP(object)->state->subscriptions.clear();
    disposeView(GTK_WIDGET(object), OSTREL_TYPE_TITLE_STRIP);
    G_OBJECT_CLASS(title_strip_parent_class)->dispose(object);
}

void finalize(GObject* object) {
    delete OSTREL_TITLE_STRIP(object)->state;
    G_OBJECT_CLASS(title_strip_parent_class)->finalize(object);
}

} // namespace

void bindTitleStrip(TitleStrip* strip, const std::shared_ptr<Workspace>& session) {
    strip->state->session = session;
    strip->state->subscriptions.clear();
    strip->state->subscriptions.push_back(
        session->subscribe([strip](Property property) { redraw(strip, property); }));
    redraw(strip, std::nullopt);
}

void setTitleStripLayout(TitleStrip* strip, bool collapsed, bool rail, bool compact) {
    auto& state = *strip->state;
    if (state.collapsed != collapsed || state.rail != rail || state.compact != compact) {
        state.collapsed = collapsed;
        state.rail = rail;
        state.compact = compact;
        redrawLayout(strip);
    }
}

void setDownloadBadge(TitleStrip* strip, bool shown) {
    gtk_widget_set_visible(strip->downloadBadge, shown);
}

void setMoreMenu(TitleStrip* strip, GMenuModel* menu) {
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(strip->more), menu);
}

} // namespace ostrel

#define BIND(name) gtk_widget_class_bind_template_child(widgetClass, TitleStrip, name)

static void title_strip_class_init(TitleStripClass* klass) {
    G_OBJECT_CLASS(klass)->dispose = ostrel::dispose;
    G_OBJECT_CLASS(klass)->finalize = ostrel::finalize;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    ostrel::StyleKit::registerResources();
    g_type_ensure(OSTREL_TYPE_TOOL_BUTTON);
    gtk_widget_class_set_template_from_resource(widgetClass, ostrel::templateResource("TitleStrip").c_str());
    BIND(row);
    BIND(startControls);
    BIND(sidebarButton);
    BIND(back);
    BIND(forward);
    BIND(reload);
    BIND(quickGo);
    BIND(quickGoSymbol);
    BIND(quickGoShortcut);
    BIND(foreignHost);
    BIND(lock);
    BIND(host);
    BIND(operationsEntry);
    BIND(operationsSymbol);
    BIND(operationsLabel);
    BIND(skillButton);
    BIND(skillSymbol);
    BIND(skillText);
    BIND(share);
    BIND(downloads);
    BIND(downloadBadge);
    BIND(more);
    BIND(endControls);
    gtk_widget_class_set_layout_manager_type(widgetClass, GTK_TYPE_BIN_LAYOUT);
    gtk_widget_class_set_css_name(widgetClass, "titlestrip");
}

#undef BIND

static void title_strip_init(TitleStrip* self) {
    using namespace ostrel;
    self->state = new _TitleStrip::State();
    gtk_widget_init_template(GTK_WIDGET(self));
    setToolButtonText(OSTREL_TOOL_BUTTON(self->sidebarButton),
                      withShortcut("展开侧栏", "win.toggle-sidebar").c_str());
    setToolButtonText(OSTREL_TOOL_BUTTON(self->back), withShortcut("后退", "win.back").c_str());
    setToolButtonText(OSTREL_TOOL_BUTTON(self->forward), withShortcut("前进", "win.forward").c_str());
    setToolButtonText(OSTREL_TOOL_BUTTON(self->downloads), withShortcut("下载", "win.downloads").c_str());
    setIcon(self->quickGoSymbol, "command");
    setIcon(self->lock, "lock.fill");
    setIcon(self->operationsSymbol, Destination::operations.symbol);
    setIcon(self->skillSymbol, "shippingbox");
    gtk_label_set_text(GTK_LABEL(self->operationsLabel), std::string(Destination::operations.label).c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(self->operationsEntry), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   std::string(Destination::operations.label).c_str(), -1);
    gtk_label_set_text(GTK_LABEL(self->quickGoShortcut), shortcutText("win.palette").c_str());
    gtk_widget_set_tooltip_text(self->quickGo, withShortcut("搜索或前往", "win.palette").c_str());
    gtk_widget_set_tooltip_text(self->skillButton,
                                withShortcut("查找资源与安装 Skill", "win.skills").c_str());
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(self->more),
                                  std::string(Symbols::icon("ellipsis")).c_str());
    g_signal_connect(self->sidebarButton, "clicked", G_CALLBACK(onSidebar), self);
    g_signal_connect(self->back, "clicked", G_CALLBACK(onBack), self);
    g_signal_connect(self->forward, "clicked", G_CALLBACK(onForward), self);
    g_signal_connect(self->reload, "clicked", G_CALLBACK(onReload), self);
    g_signal_connect(self->quickGo, "clicked", G_CALLBACK(onQuickGo), self);
    g_signal_connect(self->operationsEntry, "clicked", G_CALLBACK(onOperations), self);
    g_signal_connect(self->skillButton, "clicked", G_CALLBACK(onSkills), self);
    g_signal_connect(self->share, "clicked", G_CALLBACK(onShare), self);
    g_signal_connect(self->downloads, "clicked", G_CALLBACK(onDownloads), self);
    redrawLayout(self);
}
