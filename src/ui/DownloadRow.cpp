/*
 * Shows one download record as a list-item widget built from a template. The constructor function
 * stores the record, observes it and draws it once; from then on each notification redraws the
 * whole row from the record's current values. The buttons keep no state of their own: their
 * handlers read the record again at the moment of the click, then cancel the download or reveal
 * the saved file.
 */
#include "ui/DownloadRow.h"

#include <string>
#include <utility>

#include "base/Subscription.h"
#include "ui/FileManager.h"
#include "ui/Symbols.h"
#include "ui/ToolButton.h"
#include "ui/UiResources.h"
#include "ui/ViewMembers.h"

namespace {

using ostrel::Transfers;

struct Members {
    // The observer captures a raw pointer to the row, so the subscription is dropped when the row
    // is disposed and no later change can reach a dead widget.
    void dispose(OstrelDownloadRow*) { subscription.reset(); }

    Transfers* transfers = nullptr; // unowned: the shared list outlives every panel
    // Shared ownership keeps the record readable for as long as the row exists, even after the
    // list has dropped it. It is empty between object creation and the assignment in
    // ostrel_download_row_new.
    std::shared_ptr<Transfers::Item> item;
    ostrel::Subscription subscription;
};

} // namespace

struct _OstrelDownloadRow {
    GtkBox parent_instance;
    GtkWidget* symbol;
    GtkWidget* nameLabel;
    GtkWidget* progress;
    GtkWidget* stateLabel;
    GtkWidget* cancelButton;
    GtkWidget* revealButton;
    Members* members;
};

G_DEFINE_FINAL_TYPE(OstrelDownloadRow, ostrel_download_row, GTK_TYPE_BOX)

using Lifetime = ostrel::ViewMembers<OstrelDownloadRow, Members, &OstrelDownloadRow::members,
                                     &ostrel_download_row_parent_class>;

namespace {

// Redraws everything from the record and can be called any number of times. It dereferences the
// item unchecked, so the item has to be set first.
void show(OstrelDownloadRow* self) {
    using State = Transfers::Item::State;
    const Transfers::Item& item = *self->members->item;
    gtk_label_set_text(GTK_LABEL(self->nameLabel), item.name().c_str());
    const std::string state(Transfers::Item::text(item.state()));
    gtk_label_set_text(GTK_LABEL(self->stateLabel), state.c_str());
    // A screen reader speaks the row as its file name, then its state.
    gtk_accessible_update_property(GTK_ACCESSIBLE(self), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   (item.name() + " · " + state).c_str(), -1);
    // WebKitGTK reports a running download's progress only as the bytes received, so a running record
    // shows the bar pulsing rather than a fraction it cannot know.
    const bool saving = item.state() == State::saving && item.running();
    gtk_widget_set_visible(self->progress, saving);
    if (saving) {
        // One call moves the bar by one step, so it advances only as often as the record notifies,
        // not on a timer.
        gtk_progress_bar_pulse(GTK_PROGRESS_BAR(self->progress));
    }
    // Depends on the state alone, while the bar also needs a running download: a record in the
    // saving state that is not running shows the button without the bar.
    gtk_widget_set_visible(self->cancelButton, item.state() == State::saving);
    gtk_widget_set_visible(self->revealButton,
                           item.state() == State::saved && item.destination().has_value());
}

void cancelClicked(OstrelDownloadRow* self) {
    // A record that lost its download (ended elsewhere) is left as it is.
    if (self->members->item->running()) {
        self->members->transfers->cancel(self->members->item);
    }
}

void revealClicked(OstrelDownloadRow* self) {
    // The destination is optional; without one the click does nothing.
    if (const auto& destination = self->members->item->destination()) {
        ostrel::revealInFileManager(*destination);
    }
}

} // namespace

static void ostrel_download_row_class_init(OstrelDownloadRowClass* klass) {
    ostrel::UiResources::ensure();
    // The template names its widget types as text, so a custom type must be registered before the
    // first instance is built from it.
    g_type_ensure(OSTREL_TYPE_TOOL_BUTTON);
    Lifetime::install(G_OBJECT_CLASS(klass));
    auto* widget = GTK_WIDGET_CLASS(klass);
    // Matches the list role of the box that holds the rows in the downloads panel.
    gtk_widget_class_set_accessible_role(widget, GTK_ACCESSIBLE_ROLE_LIST_ITEM);
    gtk_widget_class_set_template_from_resource(widget, "/com/vemo/Ostrel/DownloadRow.ui");
    gtk_widget_class_bind_template_child(widget, OstrelDownloadRow, symbol);
    gtk_widget_class_bind_template_child(widget, OstrelDownloadRow, nameLabel);
    gtk_widget_class_bind_template_child(widget, OstrelDownloadRow, progress);
    gtk_widget_class_bind_template_child(widget, OstrelDownloadRow, stateLabel);
    gtk_widget_class_bind_template_child(widget, OstrelDownloadRow, cancelButton);
    gtk_widget_class_bind_template_child(widget, OstrelDownloadRow, revealButton);
    gtk_widget_class_bind_template_callback(widget, cancelClicked);
    gtk_widget_class_bind_template_callback(widget, revealClicked);
}

static void ostrel_download_row_init(OstrelDownloadRow* self) {
    Lifetime::create(self);
    gtk_widget_init_template(GTK_WIDGET(self));
    gtk_image_set_from_icon_name(GTK_IMAGE(self->symbol), ostrel::Symbols::icon("doc").data());
}

GtkWidget* ostrel_download_row_new(ostrel::Transfers& transfers,
                                   std::shared_ptr<ostrel::Transfers::Item> item) {
    auto* self = OSTREL_DOWNLOAD_ROW(g_object_new(OSTREL_TYPE_DOWNLOAD_ROW, nullptr));
    self->members->transfers = &transfers;
    self->members->item = std::move(item);
    // Observing comes after the item is stored because show reads it through the members.
    self->members->subscription = self->members->item->observe([self] { show(self); });
    // Fills the labels and button visibility now, so the new row does not depend on a later change
    // of the record to become complete.
    show(self);
    return GTK_WIDGET(self);
}

const std::shared_ptr<ostrel::Transfers::Item>& ostrel_download_row_get_item(OstrelDownloadRow* self) {
    return self->members->item;
}
