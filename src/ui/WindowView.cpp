#include "ui/WindowView.h"

#include "downloads/Transfers.h"

#include <vector>

#include "ui/FocusReturn.h"
#include "ui/NavigationRail.h"
#include "ui/PanelCard.h"
#include "ui/Reveal.h"
#include "ui/SideNav.h"
#include "ui/SidebarWidth.h"
#include "ui/SidebarWidthHandle.h"
#include "ui/TitleStrip.h"
#include "ui/UiResources.h"
#include "ui/ViewTemplate.h"

struct _OstrelWindowView {
    GtkWidget parent_instance;
    GtkWidget* layers;
    GtkWidget* mainRow;
    GtkWidget* rail;
    GtkWidget* sidebarSlot;
    GtkWidget* titleStrip;
    GtkWidget* pageArea;
    GtkWidget* drawerDim;
    GtkWidget* drawerSlot;
    GtkWidget* panelSlot;
    GtkWidget* dockedSidebar;
    GtkWidget* sideNav;
    GtkWidget* widthHandle;
    GtkWidget* drawerSidebar;
    GtkWidget* drawerNav;
    GtkWidget* panelLayer;
    GtkWidget* panelDim;
    GtkWidget* cardHost;
    struct Members {
        std::weak_ptr<ostrel::Workspace> session;
        ostrel::LayoutPreferences preferences;
        std::vector<ostrel::Subscription> subscriptions;
        ostrel::SidebarWidthHandle handle;
        ostrel::WindowLayout layout;
        GtkWidget* page = nullptr; // unowned: the session's web view
        GtkWidget* sidebarReveal = nullptr;
        GtkWidget* drawerReveal = nullptr;
        GtkWidget* panelReveal = nullptr;
        int width = 0;
        int height = 0;
        guint pending = 0;
        // The window's size changed rail or overlay mode while the drawer was open, and the layout that
        // closes it has not been applied yet.
        bool drawerMustClose = false;
        // Where the focus goes back to when the open panel or the find bar closes.
        ostrel::FocusReturn panelReturn;
        ostrel::FocusReturn findReturn;
        bool panelOpen = false;
        bool finding = false;
    } * state;
};

G_DEFINE_FINAL_TYPE(OstrelWindowView, ostrel_window_view, GTK_TYPE_WIDGET)

namespace ostrel {
namespace {

std::shared_ptr<Workspace> sessionOf(OstrelWindowView* view) {
    return view->state->session.lock();
}

void hideFromAccessibility(GtkWidget* widget, bool hidden) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_HIDDEN, hidden, -1);
}

double storedWidth(OstrelWindowView* view) {
    const auto& preferences = view->state->preferences;
    return preferences.paneWidth ? preferences.paneWidth() : SidebarWidth::standard;
}

WindowLayout decide(OstrelWindowView* view, const Workspace& session) {
    const auto& state = *view->state;
    const std::string density = state.preferences.density ? state.preferences.density() : std::string();
    return WindowLayout::of({
        .width = static_cast<double>(state.width),
        .height = static_cast<double>(state.height),
        .operations = session.operations(),
        .density = density,
        .sidebar = session.sidebar(),
        .narrowSidebar = session.narrowSidebar(),
    });
}

// Keeps the open card below the title strip and in its place (see WindowLayout::cardPlace); a closing
// card keeps the place it had while it fades.
void placeCard(OstrelWindowView* view) {
    auto session = sessionOf(view);
    GtkWidget* card = adw_bin_get_child(ADW_BIN(view->cardHost));
    if (!session || !session->panel() || card == nullptr) {
        return;
    }
    int strip = 0;
    gtk_widget_measure(view->titleStrip, GTK_ORIENTATION_VERTICAL, -1, nullptr, &strip, nullptr, nullptr);
    const auto place =
        WindowLayout::cardPlace(*session->panel() == Panel::skills, view->state->height, strip);
    gtk_widget_set_margin_top(view->cardHost, static_cast<int>(place.top));
    gtk_widget_set_margin_bottom(view->cardHost, static_cast<int>(place.bottom));
    gtk_widget_set_valign(card, place.anchored ? GTK_ALIGN_START : GTK_ALIGN_CENTER);
}

void relayout(OstrelWindowView* view) {
    auto session = sessionOf(view);
    auto& state = *view->state;
    if (!session || state.width <= 0) {
        return;
    }
    const WindowLayout layout = decide(view, *session);
    const bool closeDrawer = std::exchange(state.drawerMustClose, false) || layout.closesDrawer(state.layout);
    state.layout = layout;
    if (closeDrawer && session->narrowSidebar()) {
        // Entering or leaving rail or overlay mode closes the drawer; the change comes back here.
        session->setNarrowSidebar(false);
        return;
    }
    gtk_widget_set_visible(view->rail, layout.column() == WindowLayout::Column::rail);
    setNavigationRailSmall(OSTREL_NAVIGATION_RAIL(view->rail), layout.small);
    const double shown = SidebarWidth::shown(storedWidth(view), state.width);
    setRevealExtent(OSTREL_REVEAL(state.sidebarReveal), shown);
    state.handle.announce(shown);
    setRevealed(OSTREL_REVEAL(state.sidebarReveal), layout.docked);
    setSideNavMode(OSTREL_SIDE_NAV(view->sideNav), false, layout.small);
    setSideNavMode(OSTREL_SIDE_NAV(view->drawerNav), true, layout.small);
    setRevealed(OSTREL_REVEAL(state.drawerReveal), layout.drawer);
    gtk_widget_set_visible(view->drawerDim, layout.drawer);
    gtk_widget_set_margin_start(view->pageArea, static_cast<int>(layout.pageLeadingPadding()));
    setTitleStripLayout(OSTREL_TITLE_STRIP(view->titleStrip), layout.collapsed(), layout.rail, layout.narrow);
    placeCard(view);
}

// Back to the widget that had the focus before, or else to the page.
void returnFocus(OstrelWindowView* view, FocusReturn& memory) {
    if (!memory.restore() && view->state->page != nullptr) {
        gtk_widget_grab_focus(view->state->page);
    }
}

void redrawPanel(OstrelWindowView* view, const std::optional<Panel>& panel) {
    auto& state = *view->state;
    const bool opening = panel && !state.panelOpen;
    const bool closing = !panel && state.panelOpen;
    state.panelOpen = panel.has_value();
    if (opening) {
        state.panelReturn.remember(GTK_WIDGET(view));
    }
    // The main row is inert and hidden from assistive technology while a panel is open.
    gtk_widget_set_can_target(view->mainRow, !panel);
    gtk_widget_set_can_focus(view->mainRow, !panel);
    hideFromAccessibility(view->mainRow, panel.has_value());
    gtk_widget_set_visible(view->panelSlot, true);
    // The slot covers the whole window: with no panel (and while a closing card fades) the pointer goes
    // through it to the page and the chrome.
    gtk_widget_set_can_target(view->panelSlot, panel.has_value());
    // Every opening gets a new card, so its state starts afresh; a closing card stays while it fades.
    if (auto session = sessionOf(view); session && panel) {
        adw_bin_set_child(ADW_BIN(view->cardHost),
                          newPanelCard(session, *panel, view->state->preferences.panels));
        placeCard(view);
    }
    setRevealed(OSTREL_REVEAL(view->state->panelReveal), panel.has_value());
    if (closing) {
        returnFocus(view, state.panelReturn);
    }
}

void redrawFinding(OstrelWindowView* view, bool finding) {
    auto& state = *view->state;
    if (finding == std::exchange(state.finding, finding)) {
        return;
    }
    if (finding) {
        state.findReturn.remember(GTK_WIDGET(view));
    } else if (!state.panelOpen) {
        returnFocus(view, state.findReturn);
    }
}

// The window's regions in the order of the keyboard (Tab and F6): the title strip, the sidebar (docked,
// rail or drawer), the page with its find bar; with a panel open only its card, which is modal. GTK's own
// order follows the regions' positions, which would put the page before the sidebar.
std::vector<GtkWidget*> focusRegions(OstrelWindowView* view) {
    if (view->state->panelOpen) {
        return {view->panelSlot};
    }
    std::vector<GtkWidget*> regions{view->titleStrip};
    if (gtk_widget_get_visible(view->rail)) {
        regions.push_back(view->rail);
    }
    if (revealed(OSTREL_REVEAL(view->state->drawerReveal))) {
        regions.push_back(view->drawerSlot);
    } else if (revealed(OSTREL_REVEAL(view->state->sidebarReveal))) {
        regions.push_back(view->sidebarSlot);
    }
    regions.push_back(view->pageArea);
    return regions;
}

bool contains(GtkWidget* region, GtkWidget* widget) {
    return widget != nullptr && (widget == region || gtk_widget_is_ancestor(widget, region));
}

GtkWidget* currentFocus(OstrelWindowView* view) {
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
    return root != nullptr ? gtk_root_get_focus(root) : nullptr;
}

gboolean moveFocus(GtkWidget* widget, GtkDirectionType direction) {
    auto* view = OSTREL_WINDOW_VIEW(widget);
    if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD) {
        return GTK_WIDGET_CLASS(ostrel_window_view_parent_class)->focus(widget, direction);
    }
    const std::vector<GtkWidget*> regions = focusRegions(view);
    const int count = static_cast<int>(regions.size());
    const int step = direction == GTK_DIR_TAB_FORWARD ? 1 : -1;
    GtkWidget* focus = currentFocus(view);
    int index = direction == GTK_DIR_TAB_FORWARD ? 0 : count - 1;
    for (int i = 0; i < count; ++i) {
        if (contains(regions[i], focus)) {
            if (gtk_widget_child_focus(regions[i], direction)) {
                return TRUE;
            }
            index = i + step;
            break;
        }
    }
    // Past the last region the window goes round to the first (through its menu bar when shown).
    for (; index >= 0 && index < count; index += step) {
        if (gtk_widget_child_focus(regions[index], direction)) {
            return TRUE;
        }
    }
    return FALSE;
}

// The size decides the layout; it is applied after this allocation, as it changes what is shown.
gboolean applyPendingLayout(gpointer data) {
    auto* view = OSTREL_WINDOW_VIEW(data);
    view->state->pending = 0;
    relayout(view);
    return G_SOURCE_REMOVE;
}

void sizeAllocate(GtkWidget* widget, int width, int height, int baseline) {
    auto* view = OSTREL_WINDOW_VIEW(widget);
    auto& state = *view->state;
    if (width != state.width || height != state.height) {
        const bool first = state.width == 0;
        state.width = width;
        state.height = height;
        // The mode changes with this size, even though what follows from it is applied a moment later: a
        // drawer open now closes then, one opened in between belongs to the new mode and stays.
        if (auto session = sessionOf(view); session && !first) {
            const WindowLayout layout = decide(view, *session);
            if (layout.closesDrawer(state.layout) && session->narrowSidebar()) {
                state.drawerMustClose = true;
            }
            state.layout = layout;
        }
        if (first) {
            relayout(view);
        } else if (state.pending == 0) {
            state.pending = g_idle_add_full(G_PRIORITY_HIGH_IDLE, applyPendingLayout, view, nullptr);
        }
    }
    gtk_widget_allocate(view->layers, width, height, baseline, nullptr);
}

void measure(GtkWidget* widget, GtkOrientation orientation, int forSize, int* minimum, int* natural,
             int* minimumBaseline, int* naturalBaseline) {
    gtk_widget_measure(OSTREL_WINDOW_VIEW(widget)->layers, orientation, forSize, minimum, natural,
                       minimumBaseline, naturalBaseline);
}

void onDrawerDim(GtkGestureClick*, int, double, double, OstrelWindowView* view) {
    if (auto session = sessionOf(view)) {
        session->setNarrowSidebar(false);
    }
}

// A click on the dimming around the card, not on the card, closes the panel.
void onPanelClick(GtkGestureClick* gesture, int, double x, double y, OstrelWindowView* view) {
    GtkWidget* target = gtk_widget_pick(view->panelLayer, x, y, GTK_PICK_DEFAULT);
    if (target != view->panelDim && target != view->cardHost && target != view->panelLayer) {
        return;
    }
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    if (auto session = sessionOf(view)) {
        session->show(std::nullopt);
    }
}

void dispose(GObject* object) {
    auto* view = OSTREL_WINDOW_VIEW(object);
    auto& state = *view->state;
    state.subscriptions.clear();
    if (state.pending != 0) {
        g_source_remove(std::exchange(state.pending, 0));
    }
    releasePage(view);
    // The slide-in containers hold the template's loose objects; they go with the template.
    disposeView(GTK_WIDGET(object), OSTREL_TYPE_WINDOW_VIEW);
    G_OBJECT_CLASS(ostrel_window_view_parent_class)->dispose(object);
}

void finalize(GObject* object) {
    delete OSTREL_WINDOW_VIEW(object)->state;
    G_OBJECT_CLASS(ostrel_window_view_parent_class)->finalize(object);
}

GtkWidget* wrap(GtkWidget* slot, RevealKind kind, Spring spring, GtkWidget* child) {
    GtkWidget* reveal = newReveal(kind, spring);
    setRevealChild(OSTREL_REVEAL(reveal), child);
    gtk_widget_set_hexpand(reveal, kind == RevealKind::zoom);
    gtk_widget_set_vexpand(reveal, TRUE);
    gtk_box_append(GTK_BOX(slot), reveal);
    return reveal;
}

} // namespace

void bindWindowView(OstrelWindowView* view, const std::shared_ptr<Workspace>& session, GtkWidget* page,
                    LayoutPreferences preferences) {
    auto& state = *view->state;
    state.session = session;
    state.preferences = std::move(preferences);
    auto* area = OSTREL_PAGE_AREA(view->pageArea);
    if (state.page == nullptr) {
        state.page = page;
        ostrel_page_area_set_page(area, page);
        // A new window's keys go to its page, not to the first button GTK would pick.
        gtk_widget_grab_focus(page);
    }
    state.subscriptions.clear();
    // Before the find bar's own subscription, which takes the focus: what had it is remembered first.
    state.subscriptions.push_back(
        session->findState().active.watch([view](bool finding) { redrawFinding(view, finding); }));
    ostrel_page_area_bind(area, {.page = session->pageState(),
                                 .chrome = session->chromeState(),
                                 .find = session->findState(),
                                 .notice = session->noticeState()});
    bindTitleStrip(OSTREL_TITLE_STRIP(view->titleStrip), session->site(), session->pageState(),
                   session->chromeState());
    bindSideNav(OSTREL_SIDE_NAV(view->sideNav), session->pageState());
    bindSideNav(OSTREL_SIDE_NAV(view->drawerNav), session->pageState());
    bindNavigationRail(OSTREL_NAVIGATION_RAIL(view->rail), session->pageState());
    const auto changed = [view](const auto&) { relayout(view); };
    state.subscriptions.push_back(session->pageState().url.observe(changed));
    state.subscriptions.push_back(session->chromeState().sidebar.observe(changed));
    state.subscriptions.push_back(session->chromeState().narrowSidebar.observe(changed));
    state.subscriptions.push_back(session->chromeState().panel.watch(
        [view](const std::optional<Panel>& panel) { redrawPanel(view, panel); }));
    // The tools capsule's badge while any window's download runs.
    state.subscriptions.push_back(Transfers::shared().runningCount().watch([view](std::size_t running) {
        setDownloadBadge(OSTREL_TITLE_STRIP(view->titleStrip), running > 0);
    }));
    if (state.preferences.observe) {
        state.subscriptions.push_back(state.preferences.observe([view] { relayout(view); }));
    }
    state.handle.attach(view->widthHandle,
                        {
                            .stored = [view] { return storedWidth(view); },
                            .windowWidth = [view] { return static_cast<double>(view->state->width); },
                            .store =
                                [view](double width) {
                                    if (view->state->preferences.setPaneWidth) {
                                        view->state->preferences.setPaneWidth(width);
                                    }
                                    relayout(view);
                                },
                        });
    relayout(view);
}

void releasePage(OstrelWindowView* view) {
    if (std::exchange(view->state->page, nullptr) != nullptr) {
        ostrel_page_area_set_page(OSTREL_PAGE_AREA(view->pageArea), nullptr);
    }
}

const WindowLayout& windowLayout(OstrelWindowView* view) {
    return view->state->layout;
}

OstrelPageArea* windowPageArea(OstrelWindowView* view) {
    return OSTREL_PAGE_AREA(view->pageArea);
}

GtkWidget* windowTitleStrip(OstrelWindowView* view) {
    return view->titleStrip;
}

AdwBin* panelCardHost(OstrelWindowView* view) {
    return ADW_BIN(view->cardHost);
}

bool focusNextRegion(OstrelWindowView* view, bool forward) {
    // A focus moved by a key shows its ring, as after Tab (GTK shows it only for its own keys).
    if (auto* window = GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(view))); GTK_IS_WINDOW(window)) {
        gtk_window_set_focus_visible(window, TRUE);
    }
    const std::vector<GtkWidget*> regions = focusRegions(view);
    const int count = static_cast<int>(regions.size());
    GtkWidget* focus = currentFocus(view);
    int current = forward ? -1 : count;
    for (int i = 0; i < count; ++i) {
        if (contains(regions[i], focus)) {
            current = i;
        }
    }
    for (int tried = 1; tried <= count; ++tried) {
        const int index = ((current + (forward ? tried : -tried)) % count + count) % count;
        GtkWidget* region = regions[index];
        // The page region starts at the page itself, not at a control over it.
        if (region == view->pageArea && view->state->page != nullptr &&
            gtk_widget_get_can_focus(view->state->page) && gtk_widget_grab_focus(view->state->page)) {
            return true;
        }
        if (index != current && gtk_widget_child_focus(region, GTK_DIR_TAB_FORWARD)) {
            return true;
        }
    }
    return false;
}

} // namespace ostrel

#define BIND(name) gtk_widget_class_bind_template_child(widgetClass, OstrelWindowView, name)

static void ostrel_window_view_class_init(OstrelWindowViewClass* klass) {
    G_OBJECT_CLASS(klass)->dispose = ostrel::dispose;
    G_OBJECT_CLASS(klass)->finalize = ostrel::finalize;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    ostrel::UiResources::ensure();
    widgetClass->size_allocate = ostrel::sizeAllocate;
    widgetClass->measure = ostrel::measure;
    widgetClass->focus = ostrel::moveFocus;
    g_type_ensure(OSTREL_TYPE_TITLE_STRIP);
    g_type_ensure(OSTREL_TYPE_SIDE_NAV);
    g_type_ensure(OSTREL_TYPE_NAVIGATION_RAIL);
    g_type_ensure(OSTREL_TYPE_PAGE_AREA);
    gtk_widget_class_set_template_from_resource(widgetClass, "/com/vemo/Ostrel/WindowView.ui");
    BIND(layers);
    BIND(mainRow);
    BIND(rail);
    BIND(sidebarSlot);
    BIND(titleStrip);
    BIND(pageArea);
    BIND(drawerDim);
    BIND(drawerSlot);
    BIND(panelSlot);
    BIND(dockedSidebar);
    BIND(sideNav);
    BIND(widthHandle);
    BIND(drawerSidebar);
    BIND(drawerNav);
    BIND(panelLayer);
    BIND(panelDim);
    BIND(cardHost);
    gtk_widget_class_set_css_name(widgetClass, "windowview");
    gtk_widget_class_set_accessible_role(widgetClass, GTK_ACCESSIBLE_ROLE_GENERIC);
}

#undef BIND

static void ostrel_window_view_init(OstrelWindowView* self) {
    using namespace ostrel;
    self->state = new _OstrelWindowView::Members();
    gtk_widget_init_template(GTK_WIDGET(self));
    auto& state = *self->state;
    state.sidebarReveal = wrap(self->sidebarSlot, RevealKind::slide, springs::sidebar, self->dockedSidebar);
    setRevealExtent(OSTREL_REVEAL(state.sidebarReveal), SidebarWidth::standard);
    state.drawerReveal = wrap(self->drawerSlot, RevealKind::slide, springs::drawer, self->drawerSidebar);
    setRevealExtent(OSTREL_REVEAL(state.drawerReveal), WindowLayout::drawerWidth);
    state.panelReveal = wrap(self->panelSlot, RevealKind::zoom, springs::panel, self->panelLayer);
    gtk_widget_set_hexpand(self->panelSlot, TRUE);
    GtkGesture* drawerClick = gtk_gesture_click_new();
    g_signal_connect(drawerClick, "released", G_CALLBACK(onDrawerDim), self);
    gtk_widget_add_controller(self->drawerDim, GTK_EVENT_CONTROLLER(drawerClick));
    GtkGesture* panelClick = gtk_gesture_click_new();
    g_signal_connect(panelClick, "released", G_CALLBACK(onPanelClick), self);
    gtk_widget_add_controller(self->panelLayer, GTK_EVENT_CONTROLLER(panelClick));
}
