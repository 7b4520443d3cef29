#include "ui/SkillsPanel.h"

#include <string>

#include "ui/InstalledSkillsView.h"
#include "ui/SkillFinderView.h"
#include "ui/UiResources.h"
#include "ui/ViewMembers.h"

namespace {

struct Members {
    void dispose(OstrelSkillsPanel*) {
        if (actions && handler)
            g_signal_handler_disconnect(actions, handler);
        actions = nullptr;
        handler = 0;
    }

    std::unique_ptr<ostrel::InstalledSkills> installed;
    GActionGroup* actions = nullptr; // unowned: the window's, which outlives its panel
    gulong handler = 0;
};

} // namespace

struct _OstrelSkillsPanel {
    AdwBin parent_instance;
    GtkWidget* findTab;
    GtkWidget* installedTab;
    GtkWidget* pages;
    GtkWidget* finder;
    GtkWidget* installed;
    Members* members;
};

G_DEFINE_FINAL_TYPE(OstrelSkillsPanel, ostrel_skills_panel, ADW_TYPE_BIN)

using Lifetime = ostrel::ViewMembers<OstrelSkillsPanel, Members, &OstrelSkillsPanel::members,
                                     &ostrel_skills_panel_parent_class>;

namespace {

bool showingInstalled(OstrelSkillsPanel* self) {
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->installedTab));
}

// The installed list reads the records and checks them while it is on screen, and stops when it goes.
void follow(OstrelSkillsPanel* self) {
    const bool installed = showingInstalled(self);
    gtk_stack_set_visible_child_name(GTK_STACK(self->pages), installed ? "installed" : "find");
    auto* model = self->members->installed.get();
    if (!model || !gtk_widget_get_mapped(GTK_WIDGET(self)))
        return;
    // An install that runs in the finder goes on while the list is looked at.
    if (installed) {
        model->refresh();
        // The keyboard goes with the page: from the switch, Tab reaches the rows (a menu entry or its
        // shortcut shows the list while the focus is still in the page).
        gtk_widget_grab_focus(self->installedTab);
    } else {
        model->cancel();
        ostrel_skill_finder_view_focus(OSTREL_SKILL_FINDER_VIEW(self->finder));
    }
}

void onTab(GtkToggleButton* button, OstrelSkillsPanel* self) {
    if (!gtk_toggle_button_get_active(button))
        return;
    follow(self);
    // The window's state follows the switch, so the menu's entry and the switch agree.
    if (auto* actions = self->members->actions)
        g_action_group_change_action_state(
            actions, "skills-page", g_variant_new_string(showingInstalled(self) ? "installed" : "find"));
}

void onPageState(GActionGroup*, const char*, GVariant* state, gpointer data);

// Once on a window: the page follows the window's `win.skills-page` state from now on.
void attach(OstrelSkillsPanel* self) {
    auto& members = *self->members;
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(self));
    if (members.actions || !root || !G_IS_ACTION_GROUP(root) ||
        !g_action_group_has_action(G_ACTION_GROUP(root), "skills-page"))
        return;
    members.actions = G_ACTION_GROUP(root);
    members.handler =
        g_signal_connect(members.actions, "action-state-changed::skills-page", G_CALLBACK(onPageState), self);
    if (g_autoptr(GVariant) state = g_action_group_get_action_state(members.actions, "skills-page"))
        ostrel_skills_panel_show_page(self, g_variant_get_string(state, nullptr));
}

void onMap(GtkWidget* widget, gpointer) {
    attach(OSTREL_SKILLS_PANEL(widget));
    follow(OSTREL_SKILLS_PANEL(widget));
}

// A closed card fades out before it goes, so the panel's going is its unmapping.
void onUnmap(GtkWidget* widget, gpointer) {
    auto* self = OSTREL_SKILLS_PANEL(widget);
    if (self->members->installed)
        self->members->installed->cancel();
    ostrel_skill_finder_view_hidden(OSTREL_SKILL_FINDER_VIEW(self->finder));
}

void onPageState(GActionGroup*, const char*, GVariant* state, gpointer data) {
    ostrel_skills_panel_show_page(OSTREL_SKILLS_PANEL(data), g_variant_get_string(state, nullptr));
}

} // namespace

static void ostrel_skills_panel_class_init(OstrelSkillsPanelClass* klass) {
    ostrel::UiResources::ensure();
    g_type_ensure(OSTREL_TYPE_SKILL_FINDER_VIEW);
    g_type_ensure(OSTREL_TYPE_INSTALLED_SKILLS_VIEW);
    Lifetime::install(G_OBJECT_CLASS(klass));
    auto* widget = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_accessible_role(widget, GTK_ACCESSIBLE_ROLE_GENERIC);
    gtk_widget_class_set_template_from_resource(widget, "/com/vemo/Ostrel/SkillsPanel.ui");
    gtk_widget_class_bind_template_child(widget, OstrelSkillsPanel, findTab);
    gtk_widget_class_bind_template_child(widget, OstrelSkillsPanel, installedTab);
    gtk_widget_class_bind_template_child(widget, OstrelSkillsPanel, pages);
    gtk_widget_class_bind_template_child(widget, OstrelSkillsPanel, finder);
    gtk_widget_class_bind_template_child(widget, OstrelSkillsPanel, installed);
    gtk_widget_class_bind_template_callback(widget, onTab);
}

static void ostrel_skills_panel_init(OstrelSkillsPanel* self) {
    Lifetime::create(self);
    gtk_widget_init_template(GTK_WIDGET(self));
    // The pages are named by their titles (GTK would speak "GtkStackPage").
    for (GtkWidget* child = gtk_widget_get_first_child(self->pages); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        GtkStackPage* page = gtk_stack_get_page(GTK_STACK(self->pages), child);
        gtk_accessible_update_property(GTK_ACCESSIBLE(page), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       gtk_stack_page_get_title(page), -1);
    }
    g_signal_connect(self, "map", G_CALLBACK(onMap), nullptr);
    g_signal_connect(self, "unmap", G_CALLBACK(onUnmap), nullptr);
}

GtkWidget* ostrel_skills_panel_new(const std::shared_ptr<ostrel::Workspace>& session,
                                   std::unique_ptr<ostrel::InstalledSkills> installed) {
    auto* self = OSTREL_SKILLS_PANEL(g_object_new(OSTREL_TYPE_SKILLS_PANEL, nullptr));
    if (session)
        ostrel_skill_finder_view_bind_session(OSTREL_SKILL_FINDER_VIEW(self->finder), session);
    self->members->installed = std::move(installed);
    if (self->members->installed)
        ostrel_installed_skills_view_bind(OSTREL_INSTALLED_SKILLS_VIEW(self->installed),
                                          *self->members->installed);
    return GTK_WIDGET(self);
}

void ostrel_skills_panel_show_page(OstrelSkillsPanel* self, const char* page) {
    const bool installed = std::string(page) == "installed";
    if (installed == showingInstalled(self))
        return;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(installed ? self->installedTab : self->findTab), true);
}

ostrel::InstalledSkills& ostrel_skills_panel_installed(OstrelSkillsPanel* self) {
    return *self->members->installed;
}
