/*
 * Draws the window's title strip from page and chrome state and sends its clicks out as window
 * actions. Setup builds the template, fills in the fixed texts and draws a first state from the
 * defaults in Members. bindTitleStrip() then subscribes to the state; each callback but the zoom
 * one stores its value in Members and redraws just the part that depends on it. The layout comes
 * separately, through setTitleStripLayout(). The callbacks hold a plain pointer to the strip, so
 * the subscriptions must end before the widget goes.
 */
#include "ui/TitleStrip.h"

#include <optional>
#include <string>
#include <vector>

#include "site/Destination.h"
#include "ui/MoreMenu.h"
#include "ui/Shortcuts.h"
#include "ui/Symbols.h"
#include "ui/TitleStripContent.h"
#include "ui/ToolButton.h"
#include "ui/UiResources.h"
#include "ui/ViewTemplate.h"

// GObject allocates this struct zeroed and runs no C++ constructors, so the fields that need them
// live behind the `members` pointer, made in init and deleted in finalize. The parent instance has
// to stay first for GObject casts to work. The widget pointers are filled by the template, and
// their names must match the ids in it.
struct _OstrelTitleStrip {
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
    struct Members {
        std::vector<ostrel::Subscription> subscriptions;
        // Empty until the strip is bound.
        std::optional<ostrel::Site> site;
        std::optional<ostrel::Url> url;
        bool showsOperationsEntry = false;
        bool loading = false;
        bool ready = false;
        // Starts as true, so before the first layout call the strip shows its sidebar button and
        // the window's leading controls.
        bool collapsed = true;
        bool rail = false;
        bool compact = false;
    } * members;
};

// Also defines ostrel_title_strip_parent_class, which dispose and finalize below chain up to.
G_DEFINE_FINAL_TYPE(OstrelTitleStrip, ostrel_title_strip, GTK_TYPE_WIDGET)

namespace ostrel {
namespace {

void setIcon(GtkWidget* image, std::string_view symbol) {
    // GTK wants a null-terminated string, which a string_view does not promise, hence the copy.
    gtk_image_set_from_icon_name(GTK_IMAGE(image), std::string(Symbols::icon(symbol)).c_str());
}

// Symbol and text change together, so the button never shows one action and names the other. It
// depends on both `loading` and `ready`, so the watchers of both call it.
void redrawReload(OstrelTitleStrip* strip) {
    auto* reload = OSTREL_TOOL_BUTTON(strip->reload);
    if (TitleStripContent::showsStop(strip->members->loading, strip->members->ready)) {
        setToolButtonSymbol(reload, "xmark");
        setToolButtonText(reload, "停止");
    } else {
        setToolButtonSymbol(reload, "arrow.clockwise");
        setToolButtonText(reload, Shortcuts::tooltip("重新载入", "win.reload").c_str());
    }
}

// Shows either the quick-go field or the foreign host in the middle, never both: a host hides the
// field, and no host brings it back and empties the label. The operations entry is decided here
// too, because it depends on the address as well as on its own flag.
void redrawCentre(OstrelTitleStrip* strip) {
    const auto& members = *strip->members;
    const auto host =
        members.site ? TitleStripContent::foreignHost(*members.site, members.url) : std::nullopt;
    gtk_widget_set_visible(strip->quickGo, !host);
    gtk_widget_set_visible(strip->foreignHost, host.has_value());
    gtk_label_set_text(GTK_LABEL(strip->host), host.value_or("").c_str());
    // The accessible name is set on the container and follows the label, so assistive technology
    // gets the same host. The -1 ends GTK's argument list.
    gtk_accessible_update_property(GTK_ACCESSIBLE(strip->foreignHost), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   host.value_or("").c_str(), -1);
    gtk_widget_set_visible(strip->operationsEntry, TitleStripContent::showsOperationsEntry(
                                                       members.showsOperationsEntry, members.url));
}

// Applies the three layout flags at once. With collapsed false and rail true, for example, the
// sidebar button and the leading controls are hidden and the row starts 24 pixels in instead of 5.
void redrawLayout(OstrelTitleStrip* strip) {
    const auto& members = *strip->members;
    gtk_widget_set_visible(strip->sidebarButton, members.collapsed);
    // The window's own buttons on the leading side sit here unless the docked sidebar carries them.
    gtk_widget_set_visible(strip->startControls, members.collapsed);
    gtk_widget_set_margin_start(strip->row, members.rail ? 24 : 5);
    gtk_widget_set_visible(strip->skillText, TitleStripContent::showsSkillText(members.compact));
}

// Stop or reload, decided again at the moment of the click by the rule that chose the symbol.
void onReload(GtkButton*, OstrelTitleStrip* strip) {
    const bool stop = TitleStripContent::showsStop(strip->members->loading, strip->members->ready);
    // The action is looked up by name from the strip upwards, so the strip needs no pointer to the
    // window.
    gtk_widget_activate_action(GTK_WIDGET(strip), stop ? "win.stop" : "win.reload", nullptr);
}

void dispose(GObject* object) {
    // Goes first, so no state change can reach a callback while the child widgets are being taken
    // down. GObject may run dispose more than once; clearing an empty list does no harm.
    OSTREL_TITLE_STRIP(object)->members->subscriptions.clear();
    disposeView(GTK_WIDGET(object), OSTREL_TYPE_TITLE_STRIP);
    G_OBJECT_CLASS(ostrel_title_strip_parent_class)->dispose(object);
}

void finalize(GObject* object) {
    // Waits for finalize because dispose still uses `members`.
    delete OSTREL_TITLE_STRIP(object)->members;
    G_OBJECT_CLASS(ostrel_title_strip_parent_class)->finalize(object);
}

} // namespace

// May be called again: the old subscriptions are dropped before the new ones are made, so a strip
// never listens to two pages. `site` and the states are taken by reference, but only `site` is
// copied into the strip.
void bindTitleStrip(OstrelTitleStrip* strip, const Site& site, const PageState& page,
                    const ChromeState& chrome) {
    auto& members = *strip->members;
    members.subscriptions.clear();
    // Set before the address is watched, since redrawCentre() needs the site to judge whether a
    // host is foreign.
    members.site = site;
    members.subscriptions.push_back(page.url.watch([strip](const std::optional<Url>& url) {
        strip->members->url = url;
        redrawCentre(strip);
    }));
    members.subscriptions.push_back(chrome.showsOperationsEntry.watch([strip](bool shows) {
        strip->members->showsOperationsEntry = shows;
        redrawCentre(strip);
    }));
    members.subscriptions.push_back(page.loading.watch([strip](bool loading) {
        strip->members->loading = loading;
        redrawReload(strip);
    }));
    members.subscriptions.push_back(page.ready.watch([strip](bool ready) {
        strip->members->ready = ready;
        redrawReload(strip);
    }));
    members.subscriptions.push_back(chrome.zoom.watch([strip](double zoom) {
        // The menu is built anew for each zoom value. The button takes its own reference, so the
        // temporary may go at the end of the statement.
        gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(strip->more), G_MENU_MODEL(moreMenu(zoom).get()));
    }));
}

void setTitleStripLayout(OstrelTitleStrip* strip, bool collapsed, bool rail, bool compact) {
    auto& members = *strip->members;
    // Repeated calls with the same flags cost nothing. Skipping is right even on the first call,
    // because init has already drawn the defaults these flags are compared with.
    if (members.collapsed != collapsed || members.rail != rail || members.compact != compact) {
        members.collapsed = collapsed;
        members.rail = rail;
        members.compact = compact;
        redrawLayout(strip);
    }
}

void setDownloadBadge(OstrelTitleStrip* strip, bool shown) {
    gtk_widget_set_visible(strip->downloadBadge, shown);
}

} // namespace ostrel

// Turns the field name into the template id as well, so renaming a field means renaming its id in
// the .ui file.
#define BIND(name) gtk_widget_class_bind_template_child(widgetClass, OstrelTitleStrip, name)

static void ostrel_title_strip_class_init(OstrelTitleStripClass* klass) {
    // The resources must be there before the template is read from them, and the tool button's
    // type must be registered before the template is built, as GtkBuilder finds types by name.
    ostrel::UiResources::ensure();
    g_type_ensure(OSTREL_TYPE_TOOL_BUTTON);
    G_OBJECT_CLASS(klass)->dispose = ostrel::dispose;
    G_OBJECT_CLASS(klass)->finalize = ostrel::finalize;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_template_from_resource(widgetClass, "/com/vemo/Ostrel/TitleStrip.ui");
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
    // A plain GtkWidget does not place its children; this layout gives them the strip's whole
    // area.
    gtk_widget_class_set_layout_manager_type(widgetClass, GTK_TYPE_BIN_LAYOUT);
    gtk_widget_class_set_css_name(widgetClass, "titlestrip");
    gtk_widget_class_set_accessible_role(widgetClass, GTK_ACCESSIBLE_ROLE_TOOLBAR);
}

#undef BIND

static void ostrel_title_strip_init(OstrelTitleStrip* self) {
    using namespace ostrel;
    // Must exist before the redraws at the end, which read it.
    self->members = new _OstrelTitleStrip::Members();
    gtk_widget_init_template(GTK_WIDGET(self));
    gtk_accessible_update_property(GTK_ACCESSIBLE(self), GTK_ACCESSIBLE_PROPERTY_LABEL, "标题栏", -1);
    using Shortcuts::tooltip;
    setToolButtonText(OSTREL_TOOL_BUTTON(self->sidebarButton),
                      tooltip("展开侧栏", "win.toggle-sidebar").c_str());
    setToolButtonText(OSTREL_TOOL_BUTTON(self->back), tooltip("后退", "win.back").c_str());
    setToolButtonText(OSTREL_TOOL_BUTTON(self->forward), tooltip("前进", "win.forward").c_str());
    setToolButtonText(OSTREL_TOOL_BUTTON(self->downloads), tooltip("下载", "win.panel('downloads')").c_str());
    setIcon(self->quickGoSymbol, "command");
    setIcon(self->lock, "lock.fill");
    setIcon(self->operationsSymbol, Destination::operations.symbol);
    setIcon(self->skillSymbol, "shippingbox");
    const std::string operations(Destination::operations.label);
    gtk_label_set_text(GTK_LABEL(self->operationsLabel), operations.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(self->operationsEntry), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   operations.c_str(), -1);
    gtk_actionable_set_action_name(GTK_ACTIONABLE(self->operationsEntry), "win.go");
    // The "s" makes the target a string variant. It copies the text, so the temporary string is
    // enough.
    gtk_actionable_set_action_target(GTK_ACTIONABLE(self->operationsEntry), "s",
                                     std::string(Destination::operations.path).c_str());
    gtk_label_set_text(GTK_LABEL(self->quickGoShortcut), Shortcuts::text("win.panel('palette')").c_str());
    gtk_widget_set_tooltip_text(self->quickGo, tooltip("搜索或前往", "win.panel('palette')").c_str());
    gtk_widget_set_tooltip_text(self->skillButton, tooltip("查找资源与安装 Skill", "win.skills").c_str());
    Shortcuts::keepTooltipOnOneLine(self->quickGo);
    Shortcuts::keepTooltipOnOneLine(self->skillButton);
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(self->more),
                                  std::string(Symbols::icon("ellipsis")).c_str());
    g_signal_connect(self->reload, "clicked", G_CALLBACK(onReload), self);
    // Both draw from the defaults, so the strip is presentable before it is bound. The centre and
    // the menu wait for bindTitleStrip().
    redrawReload(self);
    redrawLayout(self);
}
