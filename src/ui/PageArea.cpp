/*
 * Stacks a hosted page and its covering views in an overlay, and decides from observed state when
 * the progress line shows and when the page takes input. Binding hands the cover, find bar and
 * notice their own state; the area's own callbacks store each value in the shared members and
 * redraw from there, so the order in which values arrive does not matter. The page may be set
 * before or after binding, because both paths recompute its inertness.
 */
#include "ui/PageArea.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/Subscription.h"
#include "ui/FindBar.h"
#include "ui/NoticeBubble.h"
#include "ui/PageCover.h"
#include "ui/ProgressLine.h"
#include "ui/UiResources.h"
#include "ui/ViewMembers.h"

namespace {

struct Members {
    void dispose(OstrelPageArea* self);

    std::vector<ostrel::Subscription> subscriptions;
    bool loading = false;
    double progress = 0;
    bool failed = false;
    bool panel = false;
};

} // namespace

struct _OstrelPageArea {
    AdwBin parent_instance;
    GtkWidget* overlay;
    GtkWidget* cover;
    GtkWidget* progress;
    GtkWidget* findBar;
    GtkWidget* notice;
    GtkWidget* shareAnchor;
    Members* members;
};

G_DEFINE_FINAL_TYPE(OstrelPageArea, ostrel_page_area, ADW_TYPE_BIN)

using Lifetime =
    ostrel::ViewMembers<OstrelPageArea, Members, &OstrelPageArea::members, &ostrel_page_area_parent_class>;

namespace {

void Members::dispose(OstrelPageArea* self) {
    // The callbacks hold a raw pointer to the area, so they end before its tree is taken apart.
    subscriptions.clear();
    // The page belongs to the session; it leaves the tree before the area goes.
    if (self->overlay != nullptr) {
        gtk_overlay_set_child(GTK_OVERLAY(self->overlay), nullptr);
    }
}

// The progress line shows while loading, never over a failure; it starts as a sliver, not as nothing.
void redrawProgress(OstrelPageArea* self) {
    const Members& members = *self->members;
    gtk_widget_set_visible(self->progress, members.loading && !members.failed);
    ostrel::setProgress(OSTREL_PROGRESS_LINE(self->progress), members.progress);
}

void redrawInertness(OstrelPageArea* self) {
    GtkWidget* page = gtk_overlay_get_child(GTK_OVERLAY(self->overlay));
    // With no page there is nothing to mark; ostrel_page_area_set_page calls this again when one
    // arrives.
    if (page == nullptr) {
        return;
    }
    // Either reason is enough: if a failure clears while a panel is still open, the page stays
    // inert.
    bool inert = self->members->failed || self->members->panel;
    // These three change together: pointer input, keyboard focus and visibility to assistive
    // technology.
    gtk_widget_set_can_target(page, !inert);
    gtk_widget_set_can_focus(page, !inert);
    gtk_accessible_update_state(GTK_ACCESSIBLE(page), GTK_ACCESSIBLE_STATE_HIDDEN, inert, -1);
}

} // namespace

static void ostrel_page_area_class_init(OstrelPageAreaClass* klass) {
    ostrel::UiResources::ensure();
    // Registers the child types so that the template can find them by name when an instance is
    // built.
    g_type_ensure(OSTREL_TYPE_PAGE_COVER);
    g_type_ensure(OSTREL_TYPE_FIND_BAR);
    g_type_ensure(OSTREL_TYPE_NOTICE_BUBBLE);
    g_type_ensure(OSTREL_TYPE_PROGRESS_LINE);
    Lifetime::install(G_OBJECT_CLASS(klass));
    auto* widget = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_accessible_role(widget, GTK_ACCESSIBLE_ROLE_GENERIC);
    gtk_widget_class_set_template_from_resource(widget, "/com/vemo/Ostrel/PageArea.ui");
    // The macro uses one name for both the struct field and the template id, so a rename must
    // change both.
    gtk_widget_class_bind_template_child(widget, OstrelPageArea, overlay);
    gtk_widget_class_bind_template_child(widget, OstrelPageArea, cover);
    gtk_widget_class_bind_template_child(widget, OstrelPageArea, progress);
    gtk_widget_class_bind_template_child(widget, OstrelPageArea, findBar);
    gtk_widget_class_bind_template_child(widget, OstrelPageArea, notice);
    gtk_widget_class_bind_template_child(widget, OstrelPageArea, shareAnchor);
}

static void ostrel_page_area_init(OstrelPageArea* self) {
    Lifetime::create(self);
    gtk_widget_init_template(GTK_WIDGET(self));
}

GtkWidget* ostrel_page_area_new() {
    return GTK_WIDGET(g_object_new(OSTREL_TYPE_PAGE_AREA, nullptr));
}

void ostrel_page_area_set_page(OstrelPageArea* self, GtkWidget* page) {
    if (page != nullptr) {
        gtk_widget_set_hexpand(page, TRUE);
        gtk_widget_set_vexpand(page, TRUE);
    }
    // The overlay drops its reference to the previous page, so a caller that wants to show that
    // page again must hold its own.
    gtk_overlay_set_child(GTK_OVERLAY(self->overlay), page);
    // A page that arrives during a failure or under an open panel must become inert at once,
    // without waiting for either value to change.
    redrawInertness(self);
}

// Only the states are watched; the model struct is just read here and need not outlive the call.
void ostrel_page_area_bind(OstrelPageArea* self, const ostrel::PageAreaModel& model) {
    ostrel_page_cover_bind(OSTREL_PAGE_COVER(self->cover), model.page);
    ostrel_find_bar_bind(OSTREL_FIND_BAR(self->findBar), model.find);
    ostrel_notice_bubble_bind(OSTREL_NOTICE_BUBBLE(self->notice), model.notice);
    auto& subscriptions = self->members->subscriptions;
    // Drops the callbacks of an earlier bind first, so that two models never write to the same
    // members.
    subscriptions.clear();
    subscriptions.push_back(model.page.loading.watch([self](bool loading) {
        self->members->loading = loading;
        redrawProgress(self);
    }));
    subscriptions.push_back(model.page.progress.watch([self](double progress) {
        self->members->progress = progress;
        redrawProgress(self);
    }));
    // The one value that affects both the progress line and the page's inertness.
    subscriptions.push_back(model.page.failure.watch([self](const std::optional<std::string>& failure) {
        self->members->failed = failure.has_value();
        redrawProgress(self);
        redrawInertness(self);
    }));
    // Which panel is open makes no difference here, only whether there is one.
    subscriptions.push_back(model.chrome.panel.watch([self](const std::optional<ostrel::Panel>& panel) {
        self->members->panel = panel.has_value();
        redrawInertness(self);
    }));
}

GtkWidget* ostrel_page_area_get_share_anchor(OstrelPageArea* self) {
    return self->shareAnchor;
}
