/*
 * Keeps a list of row widgets in step with the bound model and asks before an update is applied.
 * Binding subscribes to two values of the model: the rows go to show(), which edits the existing
 * list instead of rebuilding it, and an offer goes to ask(), whose dialog answers the model. The
 * pointers in the members' row vector and the children of the list box must stay in the same
 * order, because show() uses one index for both. The view holds only a plain pointer to the model,
 * so it has to be unbound before the model goes.
 */
#include "ui/InstalledSkillsView.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/Subscription.h"
#include "skills/SkillHost.h"
#include "ui/InstalledSkillRow.h"
#include "ui/UiResources.h"
#include "ui/ViewMembers.h"

namespace {

using Rows = std::vector<ostrel::InstalledSkills::Row>;

struct Members {
    void dispose(OstrelInstalledSkillsView*) { unbind(); }
    // Subscriptions end first, so no model callback arrives while the rows are being released. The
    // row widgets stay in the list; only a new bind takes them out.
    void unbind() {
        subscriptions.clear();
        for (GtkWidget* row : rows)
            ostrel_installed_skill_row_unbind(OSTREL_INSTALLED_SKILL_ROW(row));
        // Null marks the view as unbound; an update dialog that is still open then drops its
        // answer.
        model = nullptr;
    }

    std::vector<ostrel::Subscription> subscriptions;
    ostrel::InstalledSkills* model = nullptr; // unowned: the binder keeps it alive while bound
    std::vector<GtkWidget*> rows;             // the list's rows in order, owned by the list
    std::optional<std::filesystem::path> home = ostrel::SkillHost::homeFolder();
};

} // namespace

struct _OstrelInstalledSkillsView {
    AdwBin parent_instance;
    GtkWidget* emptyLabel;
    GtkWidget* list;
    Members* members;
};

G_DEFINE_FINAL_TYPE(OstrelInstalledSkillsView, ostrel_installed_skills_view, ADW_TYPE_BIN)

using Lifetime = ostrel::ViewMembers<OstrelInstalledSkillsView, Members, &OstrelInstalledSkillsView::members,
                                     &ostrel_installed_skills_view_parent_class>;

namespace {

// The folder is a row's identity, and all matching in this view goes by it. The reference comes
// from the row widget, so do not hold it past the row's removal.
const std::filesystem::path& folderOf(GtkWidget* row) {
    return ostrel_installed_skill_row_folder(OSTREL_INSTALLED_SKILL_ROW(row));
}

// Brings the list in line with `rows` one row at a time: a row that stays is the same widget, shown
// again, so focus and scroll position survive a state arriving.
void show(OstrelInstalledSkillsView* self, const Rows& rows) {
    auto& widgets = self->members->rows;
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(self));
    // Read before anything is removed, because taking the focused row out of the list changes the
    // window's focus.
    GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
    // A row that goes while it holds the focus hands it to the row after it, or else the one before.
    GtkWidget* heir = nullptr;
    std::erase_if(widgets, [&](GtkWidget* widget) {
        const bool kept =
            std::ranges::any_of(rows, [&](const auto& row) { return row.record.folder == folderOf(widget); });
        if (!kept) {
            if (focus != nullptr && (focus == widget || gtk_widget_is_ancestor(focus, widget))) {
                // The siblings must be read before the removal, since a removed row no longer has
                // any.
                heir = gtk_widget_get_next_sibling(widget);
                if (heir == nullptr)
                    heir = gtk_widget_get_prev_sibling(widget);
            }
            // The heir can itself go later in the same pass; forgetting it keeps the grab below
            // from touching a destroyed widget.
            if (heir == widget)
                heir = nullptr;
            gtk_list_box_remove(GTK_LIST_BOX(self->list), widget);
        }
        return !kept;
    });
    if (heir != nullptr && gtk_widget_get_parent(heir) != nullptr)
        gtk_widget_grab_focus(heir);
    // With one row per folder, the widgets before `index` already match `rows` at each step.
    // Widgets A, B, C against rows C, N, A, B: C moves from 2 to 0, N is inserted at 1, then A and
    // B are found at 2 and 3 and only shown again.
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const auto& row = rows[index];
        auto found = std::ranges::find_if(
            widgets, [&](GtkWidget* widget) { return folderOf(widget) == row.record.folder; });
        GtkWidget* widget = nullptr;
        if (found == widgets.end()) {
            widget = ostrel_installed_skill_row_new(*self->members->model);
            ostrel_installed_skill_row_show(OSTREL_INSTALLED_SKILL_ROW(widget), row, self->members->home);
            gtk_list_box_insert(GTK_LIST_BOX(self->list), widget, static_cast<int>(index));
            widgets.insert(widgets.begin() + static_cast<std::ptrdiff_t>(index), widget);
            continue;
        }
        widget = *found;
        const auto at = static_cast<std::size_t>(found - widgets.begin());
        if (at != index) { // an order change: moved, not rebuilt
            // The list owns the row, so without this extra reference the removal would destroy it
            // before it is inserted again.
            g_object_ref(widget);
            gtk_list_box_remove(GTK_LIST_BOX(self->list), widget);
            gtk_list_box_insert(GTK_LIST_BOX(self->list), widget, static_cast<int>(index));
            g_object_unref(widget);
            // The match lies after `index` here, so erasing it first leaves the insert position
            // valid.
            widgets.erase(found);
            widgets.insert(widgets.begin() + static_cast<std::ptrdiff_t>(index), widget);
        }
        ostrel_installed_skill_row_show(OSTREL_INSTALLED_SKILL_ROW(widget), row, self->members->home);
    }
    // Exactly one of the label and the list is visible after each update.
    gtk_widget_set_visible(self->emptyLabel, rows.empty());
    gtk_widget_set_visible(self->list, !rows.empty());
}

// The new version's scan and the guide's warnings, then the choice.
void ask(OstrelInstalledSkillsView* self, const ostrel::InstalledSkills::Offer& offer) {
    // A view outside any window gives a null parent, which both the cast and the dialog accept.
    auto* window = GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(self)));
    // A commit of fewer than ten characters is shown whole.
    std::string body = offer.folder.string() + " 将更新到提交 " + offer.commit.substr(0, 10) + "。";
    for (const auto& warning : offer.warnings)
        body += "\n! " + warning;
    if (offer.scan.empty())
        body += "\n\n内容扫描未发现看不见的文字或可执行文件。";
    for (const auto& line : offer.scan)
        body += "\n" + line;
    const std::string heading = "更新 " + offer.name + "？";
    GtkWidget* dialog = adw_message_dialog_new(window, heading.c_str(), body.c_str());
    adw_message_dialog_add_responses(ADW_MESSAGE_DIALOG(dialog), "cancel", "取消", "update", "更新", nullptr);
    adw_message_dialog_set_response_appearance(ADW_MESSAGE_DIALOG(dialog), "update", ADW_RESPONSE_SUGGESTED);
    adw_message_dialog_set_default_response(ADW_MESSAGE_DIALOG(dialog), "update");
    // Escape or closing the dialog counts as cancel, and each response other than "update"
    // declines the offer.
    adw_message_dialog_set_close_response(ADW_MESSAGE_DIALOG(dialog), "cancel");
    // The connection ends with the view, so the handler cannot run on a dead one. The model is
    // read when the answer comes, not captured, because the view may have been unbound in the
    // meantime.
    g_signal_connect_object(dialog, "response",
                            G_CALLBACK(+[](AdwMessageDialog*, const char* response, gpointer data) {
                                auto* view = OSTREL_INSTALLED_SKILLS_VIEW(data);
                                auto* model = view->members->model;
                                if (!model)
                                    return;
                                if (std::string(response) == "update")
                                    model->acceptOffer();
                                else
                                    model->declineOffer();
                            }),
                            self, GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
}

} // namespace

static void ostrel_installed_skills_view_class_init(OstrelInstalledSkillsViewClass* klass) {
    // The template below is looked up among the registered resources, so this has to come first.
    ostrel::UiResources::ensure();
    Lifetime::install(G_OBJECT_CLASS(klass));
    auto* widget = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_accessible_role(widget, GTK_ACCESSIBLE_ROLE_GENERIC);
    gtk_widget_class_set_template_from_resource(widget, "/com/vemo/Ostrel/InstalledSkillsView.ui");
    gtk_widget_class_bind_template_child(widget, OstrelInstalledSkillsView, emptyLabel);
    gtk_widget_class_bind_template_child(widget, OstrelInstalledSkillsView, list);
}

static void ostrel_installed_skills_view_init(OstrelInstalledSkillsView* self) {
    Lifetime::create(self);
    gtk_widget_init_template(GTK_WIDGET(self));
}

GtkWidget* ostrel_installed_skills_view_new() {
    return GTK_WIDGET(g_object_new(OSTREL_TYPE_INSTALLED_SKILLS_VIEW, nullptr));
}

void ostrel_installed_skills_view_bind(OstrelInstalledSkillsView* self, ostrel::InstalledSkills& model) {
    // The old rows were made for the previous model, so they are unbound and removed, not matched
    // against the new model's folders.
    self->members->unbind();
    for (GtkWidget* row : self->members->rows)
        gtk_list_box_remove(GTK_LIST_BOX(self->list), row);
    self->members->rows.clear();
    // Set before subscribing, because show() dereferences it for each new row.
    self->members->model = &model;
    // Both callbacks capture a plain view pointer, so the subscriptions must not outlive the view;
    // unbind() ends them.
    self->members->subscriptions.push_back(
        model.rows().watch([self](const Rows& rows) { show(self, rows); }));
    self->members->subscriptions.push_back(
        model.offer().observe([self](const std::optional<ostrel::InstalledSkills::Offer>& offer) {
            // An offer that becomes empty asks nothing, and it does not close a dialog that is
            // already open.
            if (offer)
                ask(self, *offer);
        }));
}

// Searches the rows in order. The widget returned still belongs to the list; null means that no
// row has this folder.
GtkWidget* ostrel_installed_skills_view_row(OstrelInstalledSkillsView* self,
                                            const std::filesystem::path& folder) {
    for (GtkWidget* row : self->members->rows)
        if (folderOf(row) == folder)
            return row;
    return nullptr;
}
