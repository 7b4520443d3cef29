// The downloads panel: every record of the shared list with its state and its one action.
#include <algorithm>
#include <memory>
#include <string>

#include "downloads/Transfers.h"
#include "ui/FileManager.h"
#include "ui/PanelBodies.h"
#include "ui/Symbols.h"
#include "ui/ToolButton.h"

namespace ostrel {
namespace {

constexpr int rowHeight = 78;
constexpr int listLimit = 300;

using ItemPtr = std::shared_ptr<Transfers::Item>;

struct Downloads {
    Transfers* transfers; // unowned: the shared list outlives every card
    GtkWidget* stack;     // unowned: children of the body
    GtkWidget* scroll;
    GtkWidget* rows;
    std::vector<Subscription> itemSubscriptions;
    // The card went: a redraw still queued does nothing.
    bool ended = false;
};

GtkWidget* emptyState() {
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_top(column, 48);
    gtk_widget_set_margin_bottom(column, 48);
    gtk_widget_set_hexpand(column, TRUE);
    std::string icon(Symbols::icon("arrow.down.circle"));
    GtkWidget* image = gtk_image_new_from_icon_name(icon.c_str());
    gtk_image_set_pixel_size(GTK_IMAGE(image), 32);
    gtk_widget_add_css_class(image, "dim-label");
    gtk_box_append(GTK_BOX(column), image);
    GtkWidget* title = gtk_label_new("暂无下载");
    gtk_widget_add_css_class(title, "heading");
    gtk_box_append(GTK_BOX(column), title);
    GtkWidget* detail = gtk_label_new("下载的文件会保存在你选定的位置。");
    gtk_widget_add_css_class(detail, "dim-label");
    gtk_box_append(GTK_BOX(column), detail);
    return column;
}

// Holds a record for the lifetime of its button.
void holdItem(GtkWidget* button, const ItemPtr& item) {
    g_object_set_data_full(G_OBJECT(button), "item", new std::weak_ptr<Transfers::Item>(item),
                           [](gpointer data) { delete static_cast<std::weak_ptr<Transfers::Item>*>(data); });
}

ItemPtr heldItem(GtkButton* button) {
    auto* weak = static_cast<std::weak_ptr<Transfers::Item>*>(g_object_get_data(G_OBJECT(button), "item"));
    return weak != nullptr ? weak->lock() : nullptr;
}

GtkWidget* action(Downloads* downloads, const ItemPtr& item) {
    using State = Transfers::Item::State;
    if (item->state() == State::saved && item->destination()) {
        GtkWidget* reveal = newToolButton("magnifyingglass", "在文件管理器中显示");
        holdItem(reveal, item);
        g_signal_connect(reveal, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer) {
                             if (auto item = heldItem(button); item && item->destination()) {
                                 revealInFileManager(*item->destination());
                             }
                         }),
                         nullptr);
        return reveal;
    }
    if (item->state() == State::saving) {
        GtkWidget* cancel = newToolButton("xmark.circle", "取消下载");
        holdItem(cancel, item);
        g_signal_connect(cancel, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer data) {
                             // A record that lost its download (ended elsewhere) is left as it is.
                             if (auto item = heldItem(button); item && item->running()) {
                                 static_cast<Downloads*>(data)->transfers->cancel(item);
                             }
                         }),
                         downloads);
        return cancel;
    }
    return nullptr;
}

GtkWidget* row(Downloads* downloads, const ItemPtr& item) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_widget_set_margin_top(row, 12);
    gtk_widget_set_margin_bottom(row, 12);
    std::string icon(Symbols::icon("doc"));
    GtkWidget* image = gtk_image_new_from_icon_name(icon.c_str());
    gtk_image_set_pixel_size(GTK_IMAGE(image), 22);
    gtk_widget_add_css_class(image, "dim-label");
    gtk_box_append(GTK_BOX(row), image);
    GtkWidget* text = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
    gtk_widget_set_hexpand(text, TRUE);
    gtk_widget_set_valign(text, GTK_ALIGN_CENTER);
    GtkWidget* name = gtk_label_new(item->name().c_str());
    gtk_label_set_xalign(GTK_LABEL(name), 0);
    gtk_label_set_ellipsize(GTK_LABEL(name), PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_single_line_mode(GTK_LABEL(name), TRUE);
    gtk_box_append(GTK_BOX(text), name);
    // WebKitGTK reports a running download's progress only as the bytes received, so a running record
    // shows the bar pulsing rather than a fraction it cannot know.
    if (item->state() == Transfers::Item::State::saving && item->running()) {
        GtkWidget* progress = gtk_progress_bar_new();
        gtk_progress_bar_pulse(GTK_PROGRESS_BAR(progress));
        gtk_box_append(GTK_BOX(text), progress);
    }
    std::string status(Transfers::Item::text(item->state()));
    GtkWidget* state = gtk_label_new(status.c_str());
    gtk_label_set_xalign(GTK_LABEL(state), 0);
    gtk_widget_add_css_class(state, "caption");
    gtk_widget_add_css_class(state, "dim-label");
    gtk_box_append(GTK_BOX(text), state);
    gtk_box_append(GTK_BOX(row), text);
    if (GtkWidget* button = action(downloads, item)) {
        gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
        gtk_box_append(GTK_BOX(row), button);
    }
    return row;
}

void showItems(Downloads* downloads, const Transfers::Items& items) {
    downloads->itemSubscriptions.clear();
    while (GtkWidget* child = gtk_widget_get_first_child(downloads->rows)) {
        gtk_box_remove(GTK_BOX(downloads->rows), child);
    }
    gtk_stack_set_visible_child_name(GTK_STACK(downloads->stack), items.empty() ? "empty" : "list");
    int height = std::min(static_cast<int>(items.size()) * rowHeight, listLimit);
    gtk_widget_set_size_request(downloads->scroll, -1, height);
    for (const ItemPtr& item : items) {
        gtk_box_append(GTK_BOX(downloads->rows), row(downloads, item));
        gtk_box_append(GTK_BOX(downloads->rows), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
        // A record's state or name changed: the list is redrawn on the next turn of the loop, as the
        // change may arrive while a row's own button is being handled.
        downloads->itemSubscriptions.push_back(item->observe([downloads] {
            g_idle_add_full(
                G_PRIORITY_DEFAULT,
                +[](gpointer data) -> gboolean {
                    auto* scroll = static_cast<GtkWidget*>(g_weak_ref_get(static_cast<GWeakRef*>(data)));
                    if (scroll != nullptr) {
                        auto* downloads =
                            static_cast<Downloads*>(g_object_get_data(G_OBJECT(scroll), "downloads"));
                        if (!downloads->ended) {
                            showItems(downloads, downloads->transfers->items().get());
                        }
                        g_object_unref(scroll);
                    }
                    return G_SOURCE_REMOVE;
                },
                [&] {
                    auto* weak = g_new0(GWeakRef, 1);
                    g_weak_ref_init(weak, downloads->scroll);
                    return weak;
                }(),
                +[](gpointer data) {
                    g_weak_ref_clear(static_cast<GWeakRef*>(data));
                    g_free(data);
                });
        }));
    }
}

} // namespace

GtkWidget* newDownloadsPanel(const PanelServices& services) {
    GtkWidget* stack = gtk_stack_new();
    gtk_stack_set_vhomogeneous(GTK_STACK(stack), FALSE);
    gtk_stack_set_hhomogeneous(GTK_STACK(stack), FALSE);
    gtk_stack_add_named(GTK_STACK(stack), emptyState(), "empty");

    GtkWidget* list = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* scroll = gtk_scrolled_window_new();
    gtk_widget_set_name(scroll, "downloads-list");
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    GtkWidget* rows = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroll), rows);
    gtk_box_append(GTK_BOX(list), scroll);
    GtkWidget* clear = gtk_button_new_with_label("清除已结束的记录");
    gtk_widget_add_css_class(clear, "link");
    gtk_widget_set_margin_top(clear, 8);
    gtk_widget_set_halign(clear, GTK_ALIGN_START);
    gtk_box_append(GTK_BOX(list), clear);
    gtk_stack_add_named(GTK_STACK(stack), list, "list");

    auto* downloads = new Downloads{services.transfers, stack, scroll, rows, {}};
    g_object_set_data_full(G_OBJECT(scroll), "downloads", downloads,
                           [](gpointer data) { delete static_cast<Downloads*>(data); });
    if (services.transfers == nullptr) {
        gtk_stack_set_visible_child_name(GTK_STACK(stack), "empty");
        return stack;
    }
    g_signal_connect(clear, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                         static_cast<Downloads*>(data)->transfers->clear();
                     }),
                     downloads);
    g_signal_connect(scroll, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         static_cast<Downloads*>(data)->ended = true;
                         static_cast<Downloads*>(data)->itemSubscriptions.clear();
                     }),
                     downloads);
    keepUntilDisposed(scroll, services.transfers->items().watch([downloads](const Transfers::Items& items) {
        showItems(downloads, items);
    }));
    return stack;
}

} // namespace ostrel
