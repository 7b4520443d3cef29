/*
 * Builds a tree of GMenu objects: one submenu for each title, filled by scanning the action table
 * once per group number, with the destinations added to the navigation menu as two further
 * sections. Titled menus and sections are attached to their parent first and filled afterwards, so
 * the helpers pass around borrowed pointers that the parent keeps alive.
 */
#include "ui/MainMenu.h"

#include <string>
#include <string_view>

#include "session/Action.h"
#include "site/Destination.h"
#include "ui/Symbols.h"

namespace ostrel::MainMenu {
namespace {

void add(GMenu* menu, const Action& action) {
    g_autoptr(GMenuItem) item = g_menu_item_new(action.label.c_str(), action.name.c_str());
    if (action.tag != 0) {
        g_menu_item_set_attribute(item, tagAttribute, "i", action.tag);
    }
    g_menu_append_item(menu, item);
}

void addDestination(GMenu* menu, const Destination& destination) {
    // Each destination must have its go action in the table, since the label, name and tag are all
    // taken from it.
    const Action* action = Action::named(Action::go(destination.path));
    g_autoptr(GMenuItem) item = g_menu_item_new(action->label.c_str(), action->name.c_str());
    g_menu_item_set_attribute(item, tagAttribute, "i", action->tag);
    std::string icon(Symbols::icon(destination.symbol));
    g_autoptr(GIcon) image = g_themed_icon_new(icon.c_str());
    g_menu_item_set_icon(item, image);
    g_menu_append_item(menu, item);
}

// A group of items between separators.
GMenu* section(GMenu* menu) {
    GMenu* group = g_menu_new();
    g_menu_append_section(menu, nullptr, G_MENU_MODEL(group));
    // The parent menu holds its own reference, so the returned pointer stays valid without the
    // caller owning it.
    g_object_unref(group);
    return group;
}

// The groups of the table's actions placed in the menu titled `title`, in table order.
GMenu* submenu(GMenu* bar, std::string_view title) {
    GMenu* menu = g_menu_new();
    std::string name(title);
    g_menu_append_submenu(bar, name.c_str(), G_MENU_MODEL(menu));
    g_object_unref(menu);
    // Group numbers must run from 0 without a gap, because the first number with no action ends
    // the menu: with groups 0, 1 and 3 the scan stops at 2, and group 3 is left out.
    for (int group = 0;; ++group) {
        GMenu* items = nullptr;
        for (const Action& action : Action::all()) {
            if (action.place.menu == title && action.place.group == group) {
                // The section is made at the first match, so a group without actions leaves no
                // empty section behind.
                add(items != nullptr ? items : (items = section(menu)), action);
            }
        }
        if (items == nullptr) {
            return menu;
        }
    }
}

// After its commands, "前往" holds the main destinations and a submenu with all the others.
void destinations(GMenu* menu) {
    GMenu* main = section(menu);
    for (const Destination& destination : Destination::main) {
        addDestination(main, destination);
    }
    GMenu* more = g_menu_new();
    // This relies on the main destinations being the first entries of `all`.
    for (std::size_t index = Destination::main.size(); index < Destination::all.size(); ++index) {
        addDestination(more, Destination::all[index]);
    }
    g_menu_append_submenu(section(menu), "更多页面", G_MENU_MODEL(more));
    g_object_unref(more);
}

} // namespace

GObjectPtr<GMenuModel> build() {
    GMenu* bar = g_menu_new();
    for (std::string_view title : {"维莫奥屿", "文件", "编辑", "显示", "前往", "窗口"}) {
        GMenu* menu = submenu(bar, title);
        if (title == "前往") {
            destinations(menu);
        }
    }
    return GObjectPtr<GMenuModel>::adopt(G_MENU_MODEL(bar));
}

} // namespace ostrel::MainMenu
