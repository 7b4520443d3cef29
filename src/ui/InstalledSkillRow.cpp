/*
 * Shows one installed skill as a list row and passes its buttons' clicks to the model. The show
 * function copies the given row into the members and sets every label and button from it; the
 * handlers later read the folder from that copy, so they act on what was shown last. The model
 * pointer is borrowed: it is set at creation and cleared by unbind or dispose, after which the
 * handlers that need it do nothing. Removal goes through a confirmation dialog before it reaches
 * the model.
 */
#include "ui/InstalledSkillRow.h"

#include <string>

#include <adwaita.h>

#include "skills/SkillHost.h"
#include "ui/FileManager.h"
#include "ui/UiResources.h"
#include "ui/ViewMembers.h"

namespace {

using Row = ostrel::InstalledSkills::Row;

// Kept behind a pointer in the widget, because GObject allocates the instance struct as plain
// memory and runs no C++ constructors on its fields.
struct Members {
    void dispose(OstrelInstalledSkillRow*) { model = nullptr; }

    ostrel::InstalledSkills* model = nullptr; // unowned, see ostrel_installed_skill_row_new
    Row row;
};

// "2026-12-21 14:05 UTC" from "2026-12-21T14:05:09.250Z".
std::string dateText(const std::string& installedAt) {
    // Sixteen characters reach through the minutes: the date is at 0 to 9 and the time at 11 to
    // 15. Shorter text is shown as it is; below 11 characters the second `substr` would throw.
    if (installedAt.size() < 16)
        return installedAt;
    return installedAt.substr(0, 10) + " " + installedAt.substr(11, 5) + " UTC";
}

std::string hostLabel(const std::string& host) {
    return ostrel::SkillHost::of(host).label;
}

// Gives one line per path, each with its label: paths x and y under label A become "A：x" and
// "A：y". Without differences the text is empty.
std::string changesText(const ostrel::InstalledSkill::Verification& verification) {
    std::string text;
    for (const auto& [label, paths] : verification.differences())
        for (const auto& path : *paths)
            text += std::string(text.empty() ? "" : "\n") + label + "：" + path;
    return text;
}

} // namespace

struct _OstrelInstalledSkillRow {
    GtkListBoxRow parent_instance;
    GtkWidget* title;
    GtkWidget* outdatedLabel;
    GtkWidget* stateLabel;
    GtkWidget* detail;
    GtkWidget* busyLabel;
    GtkWidget* errorLabel;
    GtkWidget* changes;
    GtkWidget* revealButton;
    GtkWidget* changesButton;
    GtkWidget* updateButton;
    GtkWidget* rollbackButton;
    GtkWidget* removeButton;
    GtkWidget* forgetButton;
    Members* members;
};

G_DEFINE_FINAL_TYPE(OstrelInstalledSkillRow, ostrel_installed_skill_row, GTK_TYPE_LIST_BOX_ROW)

using Lifetime = ostrel::ViewMembers<OstrelInstalledSkillRow, Members, &OstrelInstalledSkillRow::members,
                                     &ostrel_installed_skill_row_parent_class>;

namespace {

// Passes the skill's folder as the item, so it appears selected inside its parent. This needs no
// model and still works after unbind.
void onReveal(GtkWidget*, OstrelInstalledSkillRow* self) {
    ostrel::revealInFileManager(self->members->row.record.folder);
}

void onChanges(GtkWidget*, OstrelInstalledSkillRow* self) {
    gtk_widget_set_visible(self->changes,
                           gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(self->changesButton)));
}

// The record's folder is what tells the model which skill is meant, here and in the other actions.
void onUpdate(GtkWidget*, OstrelInstalledSkillRow* self) {
    if (auto* model = self->members->model)
        model->offerUpdate(self->members->row.record.folder);
}

void onRollback(GtkWidget*, OstrelInstalledSkillRow* self) {
    if (auto* model = self->members->model)
        model->rollback(self->members->row.record.folder);
}

void onForget(GtkWidget*, OstrelInstalledSkillRow* self) {
    if (auto* model = self->members->model)
        model->forget(self->members->row.record.folder);
}

// Removing asks first, naming the folder; the answer is taken only for the row as it still is.
void onRemove(GtkWidget*, OstrelInstalledSkillRow* self) {
    auto* window = GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(self)));
    const std::string folder = self->members->row.record.folder.string();
    GtkWidget* dialog = adw_message_dialog_new(window, "移除这个 Skill？", nullptr);
    // The folder is a `%s` argument, so a percent sign in its name stays plain text.
    adw_message_dialog_format_body(ADW_MESSAGE_DIALOG(dialog), "将删除 %s 及其中安装时写入的文件。",
                                   folder.c_str());
    adw_message_dialog_add_responses(ADW_MESSAGE_DIALOG(dialog), "cancel", "取消", "remove", "移除", nullptr);
    adw_message_dialog_set_response_appearance(ADW_MESSAGE_DIALOG(dialog), "remove",
                                               ADW_RESPONSE_DESTRUCTIVE);
    // Return and closing the dialog both answer "cancel", so removing takes a deliberate choice.
    adw_message_dialog_set_default_response(ADW_MESSAGE_DIALOG(dialog), "cancel");
    adw_message_dialog_set_close_response(ADW_MESSAGE_DIALOG(dialog), "cancel");
    // Only the "remove" answer reaches this handler. The connection ends with the row, so the
    // dialog may outlive it, and the model is looked up when the answer comes, so an unbind in
    // between makes the answer do nothing.
    g_signal_connect_object(dialog, "response::remove",
                            G_CALLBACK(+[](AdwMessageDialog*, const char*, gpointer data) {
                                auto* row = OSTREL_INSTALLED_SKILL_ROW(data);
                                if (auto* model = row->members->model)
                                    model->remove(row->members->row.record.folder);
                            }),
                            self, GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
}

} // namespace

static void ostrel_installed_skill_row_class_init(OstrelInstalledSkillRowClass* klass) {
    // The template below is looked up by its resource path at once, so the resources must be
    // registered first.
    ostrel::UiResources::ensure();
    Lifetime::install(G_OBJECT_CLASS(klass));
    auto* widget = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_template_from_resource(widget, "/com/vemo/Ostrel/InstalledSkillRow.ui");
    // The macro takes the field's name as the object id in the template, so a field renamed here
    // must be renamed there too.
    gtk_widget_class_bind_template_child(widget, OstrelInstalledSkillRow, title);
    gtk_widget_class_bind_template_child(widget, OstrelInstalledSkillRow, outdatedLabel);
    gtk_widget_class_bind_template_child(widget, OstrelInstalledSkillRow, stateLabel);
    gtk_widget_class_bind_template_child(widget, OstrelInstalledSkillRow, detail);
    gtk_widget_class_bind_template_child(widget, OstrelInstalledSkillRow, busyLabel);
    gtk_widget_class_bind_template_child(widget, OstrelInstalledSkillRow, errorLabel);
    gtk_widget_class_bind_template_child(widget, OstrelInstalledSkillRow, changes);
    gtk_widget_class_bind_template_child(widget, OstrelInstalledSkillRow, revealButton);
    gtk_widget_class_bind_template_child(widget, OstrelInstalledSkillRow, changesButton);
    gtk_widget_class_bind_template_child(widget, OstrelInstalledSkillRow, updateButton);
    gtk_widget_class_bind_template_child(widget, OstrelInstalledSkillRow, rollbackButton);
    gtk_widget_class_bind_template_child(widget, OstrelInstalledSkillRow, removeButton);
    gtk_widget_class_bind_template_child(widget, OstrelInstalledSkillRow, forgetButton);
    // Callbacks are likewise matched by function name, as text in the template.
    gtk_widget_class_bind_template_callback(widget, onReveal);
    gtk_widget_class_bind_template_callback(widget, onChanges);
    gtk_widget_class_bind_template_callback(widget, onUpdate);
    gtk_widget_class_bind_template_callback(widget, onRollback);
    gtk_widget_class_bind_template_callback(widget, onRemove);
    gtk_widget_class_bind_template_callback(widget, onForget);
}

static void ostrel_installed_skill_row_init(OstrelInstalledSkillRow* self) {
    // The members come before the template, so that a handler connected by it finds them in place.
    Lifetime::create(self);
    gtk_widget_init_template(GTK_WIDGET(self));
}

// The row is blank until ostrel_installed_skill_row_show gives it a record.
GtkWidget* ostrel_installed_skill_row_new(ostrel::InstalledSkills& model) {
    auto* row = OSTREL_INSTALLED_SKILL_ROW(g_object_new(OSTREL_TYPE_INSTALLED_SKILL_ROW, nullptr));
    row->members->model = &model;
    return GTK_WIDGET(row);
}

void ostrel_installed_skill_row_show(OstrelInstalledSkillRow* self, const Row& row,
                                     const std::optional<std::filesystem::path>& home) {
    // A button that goes insensitive or hidden while it has the focus would leave the window with none.
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(self));
    GtkWidget* focus = root != nullptr ? gtk_root_get_focus(root) : nullptr;
    // Only a focused child can be disabled or hidden below; focus elsewhere, or on the row itself,
    // is left alone.
    if (focus != nullptr && !gtk_widget_is_ancestor(focus, GTK_WIDGET(self)))
        focus = nullptr;
    self->members->row = row;
    const auto& record = row.record;
    gtk_label_set_text(GTK_LABEL(self->title),
                       (record.displayName.empty() ? record.name : record.displayName).c_str());
    std::string folder = record.folder.string();
    // The added slash keeps a sibling from matching: with home "/home/u", "/home/u/skills" becomes
    // "~/skills" while "/home/u2/skills" stays whole.
    if (home && folder.starts_with(home->string() + "/"))
        folder = "~" + folder.substr(home->string().size());
    const std::string detail = hostLabel(record.host) + " · " + folder + " · 提交 " + record.shortCommit() +
                               " · " + dateText(record.installedAt);
    gtk_label_set_text(GTK_LABEL(self->detail), detail.c_str());
    gtk_label_set_text(GTK_LABEL(self->stateLabel), row.stateText().c_str());
    gtk_widget_set_visible(self->outdatedLabel,
                           row.outdated && row.state != ostrel::InstalledSkills::State::gone);
    // An empty `busy` still yields "…" here, so the visibility is decided by `busy` and not by the
    // label's text.
    gtk_label_set_text(GTK_LABEL(self->busyLabel), (row.busy + "…").c_str());
    gtk_widget_set_visible(self->busyLabel, !row.busy.empty());
    gtk_label_set_text(GTK_LABEL(self->errorLabel), row.error.value_or("").c_str());
    gtk_widget_set_visible(self->errorLabel, row.error.has_value());
    // Filled even while the list is closed, so that onChanges has only to switch its visibility.
    gtk_label_set_text(GTK_LABEL(self->changes), changesText(row.verification).c_str());

    gtk_widget_set_sensitive(self->revealButton, row.canReveal());
    gtk_widget_set_sensitive(self->changesButton, row.canShowChanges());
    // An insensitive toggle cannot be switched off by the user, so a pressed one is released here.
    if (!row.canShowChanges())
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(self->changesButton), false);
    gtk_widget_set_sensitive(self->updateButton, row.canUpdate());
    gtk_widget_set_visible(self->rollbackButton, row.previousKept);
    gtk_widget_set_sensitive(self->rollbackButton, row.canRollback());
    // Remove and forget share the `gone` state as their switch, so exactly one of them is visible.
    gtk_widget_set_visible(self->removeButton, row.state != ostrel::InstalledSkills::State::gone);
    gtk_widget_set_sensitive(self->removeButton, row.canRemove());
    gtk_widget_set_visible(self->forgetButton, row.state == ostrel::InstalledSkills::State::gone);
    gtk_widget_set_sensitive(self->forgetButton, row.canForget());

    // What a screen reader says of the row: its name, its state and whether a new version is out.
    std::string spoken =
        (record.displayName.empty() ? record.name : record.displayName) + "，" + row.stateText();
    // Reads the label's own flag as set above, which already leaves out `gone` rows and does not
    // depend on the parents being shown.
    if (gtk_widget_get_visible(self->outdatedLabel))
        spoken += "，有新版本";
    if (!row.busy.empty())
        spoken += "，" + row.busy;
    gtk_accessible_update_property(GTK_ACCESSIBLE(self), GTK_ACCESSIBLE_PROPERTY_LABEL, spoken.c_str(), -1);

    // Unlike the flag read above, both checks take the parents into account. The row itself then
    // takes the focus, for example when the pressed button goes insensitive during the work it
    // started.
    if (focus != nullptr && (!gtk_widget_is_sensitive(focus) || !gtk_widget_is_visible(focus)))
        gtk_widget_grab_focus(GTK_WIDGET(self));
}

// The reference points into the row's own copy: the next show changes the path behind it, so copy
// the path to keep it longer.
const std::filesystem::path& ostrel_installed_skill_row_folder(OstrelInstalledSkillRow* self) {
    return self->members->row.record.folder;
}

void ostrel_installed_skill_row_unbind(OstrelInstalledSkillRow* self) {
    self->members->model = nullptr;
}
