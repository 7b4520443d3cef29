#include "ui/WindowView.h"

#include <vector>

#include "site/Destination.h"
#include "ui/FindBar.h"
#include "ui/NavigationRail.h"
#include "ui/Ostrel.h"
#include "ui/ProgressLine.h"
#include "ui/Reveal.h"
#include "ui/Shortcuts.h"
#include "ui/SideNav.h"
#include "ui/SidebarWidth.h"
#include "ui/SidebarWidthHandle.h"
#include "ui/StyleKit.h"
#include "ui/TitleStrip.h"
#include "ui/ViewTemplate.h"

struct _WindowView {
    GtkWidget parent_instance;
    GtkWidget* layers;
    GtkWidget* mainRow;
    GtkWidget* rail;
    GtkWidget* sidebarSlot;
    GtkWidget* titleStrip;
    GtkWidget* pageArea;
    GtkWidget* pageHost;
    GtkWidget* cover;
    GtkWidget* spinner;
    GtkWidget* failureBox;
    GtkWidget* failureText;
    GtkWidget* discover;
    GtkWidget* retry;
    GtkWidget* progress;
    GtkWidget* findBar;
    GtkWidget* notice;
    GtkWidget* noticeText;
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
    struct State {
        std::weak_ptr<ostrel::Workspace> session;
        ostrel::LayoutPreferences preferences;
        std::vector<ostrel::Subscription> subscriptions;
        ostrel::SidebarWidthHandle handle;
        ostrel::WindowLayout layout;
        std::function<GtkWidget*(ostrel::Panel)> makeCard;
        std::optional<ostrel::Panel> shownPanel;
        GtkWidget* page = nullptr; // unowned: the session's web view
        GtkWidget* sidebarReveal = nullptr;
        GtkWidget* drawerReveal = nullptr;
        GtkWidget* panelReveal = nullptr;
        int width = 0;
        int height = 0;
        guint pending = 0;
        bool finding = false;
    } * state;
};

G_DEFINE_FINAL_TYPE(WindowView, window_view, GTK_TYPE_WIDGET)

namespace ostrel {
namespace {

using Property = Workspace::Property;

std::shared_ptr<Workspace> sessionOf(WindowView* view) {
    return view->state->session.lock();
}

void hideFromAccessibility(GtkWidget* widget, bool hidden) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_HIDDEN, hidden, -1);
}

double storedWidth(WindowView* view) {
    const auto& preferences = view->state->preferences;
    return preferences.paneWidth ? preferences.paneWidth() : SidebarWidth::standard;
}

void relayout(WindowView* view) {
    auto session = sessionOf(view);
    auto& state = *view->state;
    if (!session || state.width <= 0) {
        return;
    }
    const std::string density = state.preferences.density ? state.preferences.density() : std::string();
    const WindowLayout before = state.layout;
    const WindowLayout layout = WindowLayout::of({
        .width = static_cast<double>(state.width),
        .height = static_cast<double>(state.height),
        .operations = session->operations(),
        .density = density,
        .sidebar = session->sidebar(),
        .narrowSidebar = session->narrowSidebar(),
    });
    state.layout = layout;
    if (layout.closesDrawer(before) && session->narrowSidebar()) {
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
}

void redrawPage(WindowView* view, const Workspace& session) {
    const bool failed = session.failure().has_value();
    gtk_widget_set_visible(view->cover, !(session.ready() && !failed));
    gtk_widget_set_visible(view->spinner, !failed);
    gtk_spinner_set_spinning(GTK_SPINNER(view->spinner), !failed && !session.ready());
    gtk_widget_set_visible(view->failureBox, failed);
    gtk_label_set_text(GTK_LABEL(view->failureText), session.failure().value_or("").c_str());
    gtk_widget_set_visible(view->progress, session.loading() && !failed);
    setProgress(OSTREL_PROGRESS_LINE(view->progress), session.progress());
    if (GtkWidget* page = view->state->page) {
        const bool inert = session.panel().has_value() || failed;
        gtk_widget_set_can_target(page, !inert);
        hideFromAccessibility(page, inert);
    }
}

void redrawNotice(WindowView* view, const Workspace& session) {
    gtk_widget_set_visible(view->notice, session.notice().has_value());
    gtk_label_set_text(GTK_LABEL(view->noticeText), session.notice().value_or("").c_str());
}

void redrawFind(WindowView* view, const Workspace& session) {
    const bool appeared = session.finding() && !view->state->finding;
    view->state->finding = session.finding();
    gtk_widget_set_visible(view->findBar, session.finding());
    if (appeared) {
        focusFindBar(OSTREL_FIND_BAR(view->findBar));
    }
}

void redrawPanel(WindowView* view, const Workspace& session) {
    auto& state = *view->state;
    const auto panel = session.panel();
    // The main row is inert and hidden from assistive technology while a panel is open.
    gtk_widget_set_can_target(view->mainRow, !panel);
    gtk_widget_set_can_focus(view->mainRow, !panel);
    hideFromAccessibility(view->mainRow, panel.has_value());
    if (panel && panel != state.shownPanel) {
        // A different panel is a different card.
        while (GtkWidget* child = gtk_widget_get_first_child(view->cardHost)) {
            gtk_box_remove(GTK_BOX(view->cardHost), child);
        }
        if (state.makeCard) {
            if (GtkWidget* card = state.makeCard(*panel)) {
                gtk_box_append(GTK_BOX(view->cardHost), card);
            }
        }
    }
    state.shownPanel = panel;
    gtk_widget_set_visible(view->panelSlot, true);
    setRevealed(OSTREL_REVEAL(state.panelReveal), panel.has_value());
}

void redraw(WindowView* view, std::optional<Property> property) {
    auto session = sessionOf(view);
    if (!session) {
        return;
    }
    const auto is = [&](std::initializer_list<Property> properties) {
        if (!property) {
            return true;
        }
        for (auto p : properties) {
            if (p == *property) {
                return true;
            }
        }
        return false;
    };
    if (is({Property::url, Property::sidebar, Property::narrowSidebar})) {
        relayout(view);
    }
    if (is({Property::loading, Property::ready, Property::failure, Property::progress, Property::panel})) {
        redrawPage(view, *session);
    }
    if (is({Property::notice})) {
        redrawNotice(view, *session);
    }
    if (is({Property::finding})) {
        redrawFind(view, *session);
    }
    if (is({Property::panel})) {
        redrawPanel(view, *session);
    }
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

void onDiscover(GtkButton*, WindowView* view) {
    if (auto session = sessionOf(view)) {
        session->go(std::string(Destination::discover.path));
    }
}

void onRetry(GtkButton*, WindowView* view) {
    if (auto session = sessionOf(view)) {
        session->reload();
    }
}

void onDrawerDim(GtkGestureClick*, int, double, double, WindowView* view) {
    if (auto session = sessionOf(view)) {
        session->setNarrowSidebar(false);
    }
}

// A click on the dimming around the card, not on the card, closes the panel.
void onPanelClick(GtkGestureClick* gesture, int, double x, double y, WindowView* view) {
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
    G_OBJECT_CLASS(window_view_parent_class)->dispose(object);
}

void finalize(GObject* object) {
    delete OSTREL_WINDOW_VIEW(object)->state;
    G_OBJECT_CLASS(window_view_parent_class)->finalize(object);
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

void bindWindowView(WindowView* view, const std::shared_ptr<Workspace>& session, GtkWidget* page,
                    LayoutPreferences preferences) {
    auto& state = *view->state;
    state.session = session;
    state.preferences = std::move(preferences);
    if (state.page == nullptr) {
        state.page = page;
        gtk_widget_set_hexpand(page, TRUE);
        gtk_widget_set_vexpand(page, TRUE);
        gtk_box_append(GTK_BOX(view->pageHost), page);
    }
    bindTitleStrip(OSTREL_TITLE_STRIP(view->titleStrip), session);
    bindSideNav(OSTREL_SIDE_NAV(view->sideNav), session);
    bindSideNav(OSTREL_SIDE_NAV(view->drawerNav), session);
    bindNavigationRail(OSTREL_NAVIGATION_RAIL(view->rail), session);
    bindFindBar(OSTREL_FIND_BAR(view->findBar), session);
    state.subscriptions.clear();
    state.subscriptions.push_back(session->subscribe([view](Property property) { redraw(view, property); }));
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
    redraw(view, std::nullopt);
}

void releasePage(WindowView* view) {
    if (GtkWidget* page = std::exchange(view->state->page, nullptr)) {
        gtk_box_remove(GTK_BOX(view->pageHost), page);
    }
}

const WindowLayout& windowLayout(WindowView* view) {
    return view->state->layout;
}

GtkWidget* panelCardHost(WindowView* view) {
    return view->cardHost;
}

void setPanelCards(WindowView* view, std::function<GtkWidget*(Panel)> makeCard) {
    view->state->makeCard = std::move(makeCard);
}

} // namespace ostrel

#define BIND(name) gtk_widget_class_bind_template_child(widgetClass, WindowView, name)

static void window_view_class_init(WindowViewClass* klass) {
    G_OBJECT_CLASS(klass)->dispose = ostrel::dispose;
    G_OBJECT_CLASS(klass)->finalize = ostrel::finalize;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    ostrel::StyleKit::registerResources();
    widgetClass->size_allocate = ostrel::sizeAllocate;
    widgetClass->measure = ostrel::measure;
    g_type_ensure(OSTREL_TYPE_TITLE_STRIP);
    g_type_ensure(OSTREL_TYPE_SIDE_NAV);
    g_type_ensure(OSTREL_TYPE_NAVIGATION_RAIL);
    g_type_ensure(OSTREL_TYPE_FIND_BAR);
    g_type_ensure(OSTREL_TYPE_PROGRESS_LINE);
    g_type_ensure(OSTREL_TYPE_LOGO);
    gtk_widget_class_set_template_from_resource(widgetClass, ostrel::templateResource("WindowView").c_str());
    BIND(layers);
    BIND(mainRow);
    BIND(rail);
    BIND(sidebarSlot);
    BIND(titleStrip);
    BIND(pageArea);
    BIND(pageHost);
    BIND(cover);
    BIND(spinner);
    BIND(failureBox);
    BIND(failureText);
    BIND(discover);
    BIND(retry);
    BIND(progress);
    BIND(findBar);
    BIND(notice);
    BIND(noticeText);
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
}

#undef BIND

static void window_view_init(WindowView* self) {
    using namespace ostrel;
    self->state = new _WindowView::State();
    gtk_widget_init_template(GTK_WIDGET(self));
    auto& state = *self->state;
    state.sidebarReveal = wrap(self->sidebarSlot, RevealKind::slide, springs::sidebar, self->dockedSidebar);
    setRevealExtent(OSTREL_REVEAL(state.sidebarReveal), SidebarWidth::standard);
    state.drawerReveal = wrap(self->drawerSlot, RevealKind::slide, springs::drawer, self->drawerSidebar);
    setRevealExtent(OSTREL_REVEAL(state.drawerReveal), WindowLayout::drawerWidth);
    state.panelReveal = wrap(self->panelSlot, RevealKind::zoom, springs::panel, self->panelLayer);
    gtk_widget_set_hexpand(self->panelSlot, TRUE);
    g_signal_connect(self->discover, "clicked", G_CALLBACK(onDiscover), self);
    g_signal_connect(self->retry, "clicked", G_CALLBACK(onRetry), self);
    GtkGesture* drawerClick = gtk_gesture_click_new();
    g_signal_connect(drawerClick, "released", G_CALLBACK(onDrawerDim), self);
    gtk_widget_add_controller(self->drawerDim, GTK_EVENT_CONTROLLER(drawerClick));
    GtkGesture* panelClick = gtk_gesture_click_new();
    g_signal_connect(panelClick, "released", G_CALLBACK(onPanelClick), self);
    gtk_widget_add_controller(self->panelLayer, GTK_EVENT_CONTROLLER(panelClick));
}
