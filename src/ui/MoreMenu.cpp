/*
 * Assembles a fresh menu on each call from four unlabelled sections, with the extra destinations
 * in a submenu of the second. Each parent takes its own reference to what is appended, so the
 * local pointers can be released at the end and the caller owns the finished menu.
 */
#include "ui/MoreMenu.h"

#include <string>

#include "site/Destination.h"
#include "ui/TitleStripContent.h"

namespace ostrel {
namespace {

void add(GMenu* section, const char* label, const char* action, const char* target = nullptr) {
    g_autoptr(GMenuItem) item = g_menu_item_new(label, nullptr);
    if (target != nullptr) {
        // The target is passed as a value, so a path needs no quoting: "win.panel" with "publish"
        // means the same as the detailed name "win.panel('publish')". The item takes over the
        // floating variant.
        g_menu_item_set_action_and_target_value(item, action, g_variant_new_string(target));
    } else {
        g_menu_item_set_detailed_action(item, action);
    }
    g_menu_append_item(section, item);
}

} // namespace

GObjectPtr<GMenu> moreMenu(double zoom) {
    auto menu = GObjectPtr<GMenu>::adopt(g_menu_new());

    g_autoptr(GMenu) page = g_menu_new();
    add(page, "在当前页查找…", "win.find");
    add(page, "拷贝公开链接", "win.copy-link");
    add(page, "在浏览器中打开公开页面", "win.open-link");
    g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(page));

    g_autoptr(GMenu) publish = g_menu_new();
    add(publish, "发布…", "win.panel", "publish");
    g_autoptr(GMenu) more = g_menu_new();
    for (const Destination& destination : Destination::more) {
        // The temporary strings last until the call returns, and the menu item copies them.
        add(more, std::string(destination.label).c_str(), "win.go", std::string(destination.path).c_str());
    }
    g_menu_append_submenu(publish, "更多功能", G_MENU_MODEL(more));
    g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(publish));

    g_autoptr(GMenu) zoomSection = g_menu_new();
    add(zoomSection, "放大", "win.zoom-in");
    add(zoomSection, "缩小", "win.zoom-out");
    // The zoom is written into the label as fixed text, so a new zoom level needs a new menu.
    add(zoomSection, TitleStripContent::resetZoomTitle(zoom).c_str(), "win.actual-size");
    g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(zoomSection));

    g_autoptr(GMenu) settings = g_menu_new();
    add(settings, "设置…", "app.settings");
    g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(settings));
    return menu;
}

} // namespace ostrel
