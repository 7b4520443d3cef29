// The downloads panel: every record of the shared list with its state and its one action.
#include <algorithm>
#include <memory>
#include <string>

#include "downloads/Transfers.h"
#include "ui/DecorativeIcon.h"
#include "ui/DownloadRow.h"
#include "ui/PanelBodies.h"
#include "ui/Symbols.h"

namespace ostrel {
namespace {

// Height in pixels reserved for one row when the list's size is requested; it does not set the
// height of the row itself.
constexpr int rowHeight = 78;
constexpr int listLimit = 300;

using ItemPtr = std::shared_ptr<Transfers::Item>;

// What the change callbacks need to update the panel. It is heap-allocated and owned by the scroll
// widget, so its widget pointers are plain and take no references.
struct Downloads {
    Transfers* transfers; // unowned: the shared list outlives every card
    GtkWidget* stack;     // unowned: children of the body
    GtkWidget* scroll;
    GtkWidget* rows;
};

// The page shown while there are no records: an icon hidden from assistive technology above a
// title and a hint.
GtkWidget* emptyState() {
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_top(column, 48);
    gtk_widget_set_margin_bottom(column, 48);
    gtk_widget_set_hexpand(column, TRUE);
    std::string icon(Symbols::icon("arrow.down.circle"));
    GtkWidget* image = newDecorativeIcon(icon.c_str());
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

// Keeps one row per record, in the list's order: rows of records that stay are moved, never rebuilt, so
// the focus and the scroll position survive every change.
void showItems(Downloads* downloads, const Transfers::Items& items) {
    // First pass: drop the rows whose record has left the list. Records are compared by pointer,
    // so a different record with the same file name counts as another row.
    GtkWidget* child = gtk_widget_get_first_child(downloads->rows);
    while (child != nullptr) {
        // Taken before a possible removal, because a removed child no longer has siblings to
        // continue from.
        GtkWidget* next = gtk_widget_get_next_sibling(child);
        const auto& item = ostrel_download_row_get_item(OSTREL_DOWNLOAD_ROW(child));
        if (std::find(items.begin(), items.end(), item) == items.end()) {
            gtk_box_remove(GTK_BOX(downloads->rows), child);
        }
        child = next;
    }
    // Second pass: previous is the last row already in its place, and null means the front. After
    // each round the rows up to previous match the items handled so far. With rows A, B, C and
    // items C, A, B, C is moved to the front, and then A and B are found in place.
    GtkWidget* previous = nullptr;
    for (const ItemPtr& item : items) {
        GtkWidget* row = previous != nullptr ? gtk_widget_get_next_sibling(previous)
                                             : gtk_widget_get_first_child(downloads->rows);
        if (row == nullptr || ostrel_download_row_get_item(OSTREL_DOWNLOAD_ROW(row)) != item) {
            // The row in this slot belongs to another record, so the record's own row is searched
            // for among all children; null after the search means it has none yet.
            row = nullptr;
            for (GtkWidget* w = gtk_widget_get_first_child(downloads->rows); w;
                 w = gtk_widget_get_next_sibling(w)) {
                if (ostrel_download_row_get_item(OSTREL_DOWNLOAD_ROW(w)) == item) {
                    row = w;
                    break;
                }
            }
            if (row == nullptr) {
                row = ostrel_download_row_new(*downloads->transfers, item);
                gtk_box_insert_child_after(GTK_BOX(downloads->rows), row, previous);
            } else {
                // Reordering keeps the child parented, whereas removing and inserting it again
                // would lose its focus.
                gtk_box_reorder_child_after(GTK_BOX(downloads->rows), row, previous);
            }
        }
        previous = row;
    }
    gtk_stack_set_visible_child_name(GTK_STACK(downloads->stack), items.empty() ? "empty" : "list");
    // The list grows with its rows up to the limit and scrolls beyond it: 3 rows ask for 234,
    // while 4 would need 312 and get 300. No rows give 0.
    int height = std::min(static_cast<int>(items.size()) * rowHeight, listLimit);
    gtk_widget_set_size_request(downloads->scroll, -1, height);
}

} // namespace

GtkWidget* newDownloadsPanel(const PanelServices& services) {
    GtkWidget* stack = gtk_stack_new();
    // Without this the stack would take the size of its largest page; now its height and width
    // follow the visible one.
    gtk_stack_set_vhomogeneous(GTK_STACK(stack), FALSE);
    gtk_stack_set_hhomogeneous(GTK_STACK(stack), FALSE);
    gtk_stack_add_named(GTK_STACK(stack), emptyState(), "empty");

    GtkWidget* list = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* scroll = gtk_scrolled_window_new();
    gtk_widget_set_name(scroll, "downloads-list");
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    // The accessible role is passed at construction because GTK does not allow changing it once
    // the widget's accessible context exists.
    auto* rows = GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_VERTICAL,
                                         "accessible-role", GTK_ACCESSIBLE_ROLE_LIST, nullptr));
    gtk_accessible_update_property(GTK_ACCESSIBLE(rows), GTK_ACCESSIBLE_PROPERTY_LABEL, "下载", -1);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroll), rows);
    gtk_box_append(GTK_BOX(list), scroll);
    GtkWidget* clear = gtk_button_new_with_label("清除已结束的记录");
    gtk_widget_add_css_class(clear, "link");
    gtk_widget_set_margin_top(clear, 8);
    gtk_widget_set_halign(clear, GTK_ALIGN_START);
    gtk_box_append(GTK_BOX(list), clear);
    // The page names "empty" and "list" are the ones showItems switches between, so they must stay
    // the same in both places.
    gtk_stack_add_named(GTK_STACK(stack), list, "list");

    auto* downloads = new Downloads{services.transfers, stack, scroll, rows};
    // Ties the struct's lifetime to the scroll widget, which deletes it when its object data is
    // cleared. This is set before the early return below, so the struct is freed on that path too.
    g_object_set_data_full(G_OBJECT(scroll), "downloads", downloads,
                           [](gpointer data) { delete static_cast<Downloads*>(data); });
    // Without a transfers list the panel stays on the empty page, and neither callback below is
    // connected. That is why they can use the pointer without checking it.
    if (services.transfers == nullptr) {
        gtk_stack_set_visible_child_name(GTK_STACK(stack), "empty");
        return stack;
    }
    // The lambda captures nothing, so the plus sign can turn it into the plain function pointer
    // that GObject needs; the struct arrives as user data.
    g_signal_connect(clear, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                         static_cast<Downloads*>(data)->transfers->clear();
                     }),
                     downloads);
    // The callback captures the raw struct pointer, so the subscription must end before the scroll
    // widget deletes the struct. Both are attached to the same widget for that reason, and the
    // pages are complete by now because showItems uses them.
    keepUntilDisposed(scroll, services.transfers->items().watch([downloads](const Transfers::Items& items) {
        showItems(downloads, items);
    }));
    return stack;
}

} // namespace ostrel
