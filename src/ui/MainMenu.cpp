#include "ui/MainMenu.h"

#include <string>

#include "session/MenuCommand.h"
#include "site/Destination.h"
#include "ui/Symbols.h"

namespace ostrel::MainMenu {
namespace {

using Command = MenuCommand::Command;

void add(GMenu* menu, const char* label, const char* action, std::optional<Command> command = std::nullopt) {
    g_autoptr(GMenuItem) item = g_menu_item_new(label, action);
    if (command) {
        g_menu_item_set_attribute(item, tagAttribute, "i", MenuCommand::tag(*command));
    }
    g_menu_append_item(menu, item);
}

void addDestination(GMenu* menu, std::size_t index) {
    const Destination& destination = Destination::all[index];
    std::string label(destination.label);
    std::string path(destination.path);
    g_autoptr(GMenuItem) item = g_menu_item_new(label.c_str(), nullptr);
    g_menu_item_set_action_and_target_value(item, "win.go", g_variant_new_string(path.c_str()));
    g_menu_item_set_attribute(item, tagAttribute, "i",
                              MenuCommand::firstDestinationTag + static_cast<int>(index));
    std::string icon(Symbols::icon(destination.symbol));
    g_autoptr(GIcon) image = g_themed_icon_new(icon.c_str());
    g_menu_item_set_icon(item, image);
    g_menu_append_item(menu, item);
}

// A group of items between separators.
GMenu* section(GMenu* menu) {
    GMenu* group = g_menu_new();
    g_menu_append_section(menu, nullptr, G_MENU_MODEL(group));
    g_object_unref(group);
    return group;
}

GMenu* submenu(GMenu* bar, const char* title) {
    GMenu* menu = g_menu_new();
    g_menu_append_submenu(bar, title, G_MENU_MODEL(menu));
    g_object_unref(menu);
    return menu;
}

void application(GMenu* bar) {
    GMenu* menu = submenu(bar, "维莫奥屿");
    add(section(menu), "关于维莫奥屿", "app.about");
    add(section(menu), "设置…", "app.settings", Command::settings);
    add(section(menu), "隐藏维莫奥屿", "app.hide");
    add(section(menu), "退出维莫奥屿", "app.quit");
}

void file(GMenu* bar) {
    GMenu* menu = submenu(bar, "文件");
    GMenu* open = section(menu);
    add(open, "新建窗口", "app.new-window", Command::newWindow);
    add(open, "发布…", "win.panel::publish", Command::publish);
    add(open, "下载…", "win.panel::downloads", Command::downloads);
    GMenu* link = section(menu);
    add(link, "分享公开页面…", "win.share", Command::share);
    add(link, "拷贝公开链接", "win.copy-link", Command::copyLink);
    add(section(menu), "关闭窗口", "win.close");
}

void edit(GMenu* bar) {
    GMenu* menu = submenu(bar, "编辑");
    GMenu* history = section(menu);
    add(history, "撤销", "win.undo");
    add(history, "重做", "win.redo");
    GMenu* clipboard = section(menu);
    add(clipboard, "剪切", "win.cut");
    add(clipboard, "拷贝", "win.copy");
    add(clipboard, "粘贴", "win.paste");
    add(clipboard, "全选", "win.select-all");
    GMenu* find = section(menu);
    add(find, "在当前页查找…", "win.find", Command::find);
    add(find, "查找下一个", "win.find-next", Command::findNext);
    add(find, "查找上一个", "win.find-previous", Command::findPrevious);
}

void view(GMenu* bar) {
    GMenu* menu = submenu(bar, "显示");
    GMenu* page = section(menu);
    add(page, "切换侧栏", "win.toggle-sidebar", Command::toggleSidebar);
    add(page, "重新载入", "win.reload", Command::reload);
    GMenu* zoom = section(menu);
    add(zoom, "放大", "win.zoom-in", Command::zoomIn);
    add(zoom, "缩小", "win.zoom-out", Command::zoomOut);
    add(zoom, "实际大小", "win.actual-size", Command::actualSize);
    add(section(menu), "切换全屏", "win.fullscreen");
}

void go(GMenu* bar) {
    GMenu* menu = submenu(bar, "前往");
    GMenu* moves = section(menu);
    add(moves, "搜索或前往…", "win.panel::palette", Command::palette);
    add(moves, "查找资源与安装 Skill…", "win.skills", Command::skills);
    add(moves, "已安装的 Skill…", "win.skills-page::installed");
    add(moves, "后退", "win.back", Command::back);
    add(moves, "前进", "win.forward", Command::forward);
    GMenu* main = section(menu);
    for (std::size_t index = 0; index < Destination::main.size(); ++index) {
        addDestination(main, index);
    }
    GMenu* more = g_menu_new();
    for (std::size_t index = Destination::main.size(); index < Destination::all.size(); ++index) {
        addDestination(more, index);
    }
    g_menu_append_submenu(section(menu), "更多页面", G_MENU_MODEL(more));
    g_object_unref(more);
}

void window(GMenu* bar) {
    GMenu* menu = submenu(bar, "窗口");
    GMenu* size = section(menu);
    add(size, "最小化", "win.minimize");
    add(size, "缩放", "win.maximize");
    add(section(menu), "全部移到前面", "app.present-all");
}

} // namespace

GObjectPtr<GMenuModel> build() {
    GMenu* bar = g_menu_new();
    application(bar);
    file(bar);
    edit(bar);
    view(bar);
    go(bar);
    window(bar);
    return GObjectPtr<GMenuModel>::adopt(G_MENU_MODEL(bar));
}

} // namespace ostrel::MainMenu
