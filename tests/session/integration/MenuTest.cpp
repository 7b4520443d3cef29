// The application's menu on the real toolkit: its structure, its shortcuts and its commands without a window.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <adwaita.h>

#include "Browser.h"
#include "ui/BrowserWindow.h"
#include "ui/MainMenu.h"

namespace ostrel::testing {
namespace {

// Reads the menu bar's GMenuModel back into plain structs, compares them with tables of expected
// entries, and then activates application actions while no window is open. stringAttribute feeds
// readItem, which feeds readSections; shortcutOf then looks up the key under the detailed action
// name that readItem put together, so that text has to match GTK's own spelling. The tests share
// one Browser, and TearDown closes its windows after each test, because the last test begins by
// asserting that there are no sessions.
class Menu : public ::testing::Test {
protected:
    void TearDown() override { Browser::shared().closeAll(); }
    Browser& browser = Browser::shared();
};

// The field order matters: both the expected table and readItem fill this struct by position.
struct Item {
    std::string label;
    std::string action; // detailed: "win.panel('publish')"
    int tag;            // 0 for none
    // Set only in the expected table. readItem leaves it empty, since keys belong to the
    // application and not to the menu model; the tests get them through shortcutOf.
    std::string shortcut;
};
using Section = std::vector<Item>;
struct Submenu {
    std::string title;
    std::vector<Section> sections;
};

// Gives "" when the attribute is missing or is not a string, so callers can't tell either case
// from an empty value. The "s" format hands back an allocated copy, which g_autofree releases
// after the std::string is built.
std::string stringAttribute(GMenuModel* model, int index, const char* name) {
    g_autofree char* value = nullptr;
    return g_menu_model_get_item_attribute(model, index, name, "s", &value) ? std::string(value) : "";
}

Item readItem(GMenuModel* model, int index) {
    Item item{stringAttribute(model, index, G_MENU_ATTRIBUTE_LABEL), stringAttribute(model, index, "action"),
              0, ""};
    // Only a string target is accepted; for an entry without one the result is null and the action
    // name stays bare.
    g_autoptr(GVariant) target =
        g_menu_model_get_item_attribute_value(model, index, G_MENU_ATTRIBUTE_TARGET, G_VARIANT_TYPE_STRING);
    if (target) {
        // Rebuilds the detailed form: action "win.panel" with target "publish" becomes
        // "win.panel('publish')", the key under which GTK stores the shortcut.
        item.action += "('" + std::string(g_variant_get_string(target, nullptr)) + "')";
    }
    // item.tag keeps its initial 0 when the attribute is absent, which is what 0 means in the
    // expected table.
    g_menu_model_get_item_attribute(model, index, MainMenu::tagAttribute, "i", &item.tag);
    return item;
}

std::vector<Section> readSections(GMenuModel* menu) {
    std::vector<Section> sections;
    for (int i = 0; i < g_menu_model_get_n_items(menu); ++i) {
        g_autoptr(GMenuModel) section = g_menu_model_get_item_link(menu, i, G_MENU_LINK_SECTION);
        // An EXPECT and not an ASSERT, because ASSERT returns void and this function returns a
        // value. The stray item is skipped, so the caller's comparison of section counts can fail
        // as well.
        EXPECT_NE(section, nullptr) << "menus hold separated groups only";
        if (section == nullptr) {
            continue;
        }
        Section items;
        for (int j = 0; j < g_menu_model_get_n_items(section); ++j) {
            items.push_back(readItem(section, j));
        }
        sections.push_back(items);
    }
    return sections;
}

std::string shortcutOf(GtkApplication* application, const std::string& action) {
    g_auto(GStrv) keys = gtk_application_get_accels_for_action(application, action.c_str());
    // The array ends with a null pointer, so a null first element means the action has no key.
    // Only the first key is reported, even if the action has several.
    return keys != nullptr && keys[0] != nullptr ? keys[0] : "";
}

TEST_F(Menu, HoldsEveryCommandInItsPlace) {
    GtkApplication* application = browser.app().application();
    GMenuModel* bar = gtk_application_get_menubar(application);
    ASSERT_NE(bar, nullptr);
    // Five of the six submenus are listed; 前往 is checked by the next test. Shortcuts are compared
    // as plain text, so the modifiers must stand in the order GTK returns them, as in
    // "<Shift><Control>n".
    const std::vector<Submenu> expected{
        {"维莫奥屿",
         {{{"关于维莫奥屿", "app.about", 0, ""}},
          {{"设置…", "app.settings", 2, "<Control>comma"}},
          {{"隐藏维莫奥屿", "app.hide", 0, ""}},
          {{"退出维莫奥屿", "app.quit", 0, "<Control>q"}}}},
        {"文件",
         {{{"新建窗口", "app.new-window", 1, "<Control>n"},
           {"发布…", "win.panel('publish')", 12, "<Shift><Control>n"},
           {"下载…", "win.panel('downloads')", 11, "<Shift><Control>y"}},
          {{"分享公开页面…", "win.share", 13, ""}, {"拷贝公开链接", "win.copy-link", 14, ""}},
          {{"关闭窗口", "win.close", 0, "<Control>w"}}}},
        {"编辑",
         {{{"撤销", "win.undo", 0, "<Control>z"}, {"重做", "win.redo", 0, "<Shift><Control>z"}},
          {{"剪切", "win.cut", 0, "<Control>x"},
           {"拷贝", "win.copy", 0, "<Control>c"},
           {"粘贴", "win.paste", 0, "<Control>v"},
           {"全选", "win.select-all", 0, "<Control>a"}},
          {{"在当前页查找…", "win.find", 15, "<Control>f"},
           {"查找下一个", "win.find-next", 16, "<Control>g"},
           {"查找上一个", "win.find-previous", 17, "<Shift><Control>g"}}}},
        {"显示",
         {{{"切换侧栏", "win.toggle-sidebar", 3, "F9"}, {"重新载入", "win.reload", 7, "<Control>r"}},
          {{"放大", "win.zoom-in", 8, "<Control>equal"},
           {"缩小", "win.zoom-out", 9, "<Control>minus"},
           {"实际大小", "win.actual-size", 10, "<Control>0"}},
          {{"切换全屏", "win.fullscreen", 0, "F11"}}}},
        {"窗口",
         {{{"最小化", "win.minimize", 0, "<Control>m"}, {"缩放", "win.maximize", 0, ""}},
          {{"全部移到前面", "app.present-all", 0, ""}}}},
    };
    ASSERT_EQ(g_menu_model_get_n_items(bar), 6);
    std::vector<std::string> titles;
    for (int i = 0; i < 6; ++i) {
        titles.push_back(stringAttribute(bar, i, G_MENU_ATTRIBUTE_LABEL));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"维莫奥屿", "文件", "编辑", "显示", "前往", "窗口"}));
    for (const Submenu& submenu : expected) {
        // Positions in the table and the bar differ after 显示: 窗口 is the fifth entry here but has
        // index 5 in the bar, because 前往 sits between them. Hence the lookup by title.
        int index = static_cast<int>(std::find(titles.begin(), titles.end(), submenu.title) - titles.begin());
        g_autoptr(GMenuModel) menu = g_menu_model_get_item_link(bar, index, G_MENU_LINK_SUBMENU);
        ASSERT_NE(menu, nullptr) << submenu.title;
        auto sections = readSections(menu);
        // Must stop the test on a mismatch, since the loops below index both lists with the same s
        // and i.
        ASSERT_EQ(sections.size(), submenu.sections.size()) << submenu.title;
        for (std::size_t s = 0; s < sections.size(); ++s) {
            ASSERT_EQ(sections[s].size(), submenu.sections[s].size()) << submenu.title << " " << s;
            for (std::size_t i = 0; i < sections[s].size(); ++i) {
                const Item& want = submenu.sections[s][i];
                const Item& got = sections[s][i];
                EXPECT_EQ(got.label, want.label);
                EXPECT_EQ(got.action, want.action) << want.label;
                EXPECT_EQ(got.tag, want.tag) << want.label;
                EXPECT_EQ(shortcutOf(application, got.action), want.shortcut) << want.label;
            }
        }
    }
}

TEST_F(Menu, GoMenuHoldsTheDestinationsWithIconsOfTheTheme) {
    GtkApplication* application = browser.app().application();
    GMenuModel* bar = gtk_application_get_menubar(application);
    // Index 4 is the place of 前往 in the bar, as the title list in the test above fixes it.
    g_autoptr(GMenuModel) go = g_menu_model_get_item_link(bar, 4, G_MENU_LINK_SUBMENU);
    ASSERT_EQ(g_menu_model_get_n_items(go), 3);
    g_autoptr(GMenuModel) moves = g_menu_model_get_item_link(go, 0, G_MENU_LINK_SECTION);
    std::vector<std::string> labels;
    for (int i = 0; i < g_menu_model_get_n_items(moves); ++i) {
        Item item = readItem(moves, i);
        // Joins label, action, tag and key into one line, so a single comparison covers the order,
        // the count and the content of the section.
        labels.push_back(item.label + " " + item.action + " " + std::to_string(item.tag) + " " +
                         shortcutOf(application, item.action));
    }
    EXPECT_EQ(labels, (std::vector<std::string>{
                          "搜索或前往… win.panel('palette') 4 <Control>k",
                          "查找资源与安装 Skill… win.skills 18 <Shift><Control>k",
                          "已安装的 Skill… win.skills-page('installed') 0 <Shift><Control>j",
                          "后退 win.back 5 <Alt>Left",
                          "前进 win.forward 6 <Alt>Right",
                      }));

    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
    // `index` is the position in the given model, `entry` the position in Destination::all; they
    // differ in the 更多页面 submenu. An ASSERT in here leaves only the lambda, so the calling loop
    // goes on with the next destination.
    auto checkDestination = [&](GMenuModel* model, int index, std::size_t entry) {
        Item item = readItem(model, index);
        const Destination& destination = Destination::all[entry];
        EXPECT_EQ(item.label, destination.label);
        EXPECT_EQ(item.action, "win.go('" + std::string(destination.path) + "')");
        EXPECT_EQ(item.tag, 100 + static_cast<int>(entry));
        // Entries 0 to 8 get the digits 1 to 9, so entry 0 has "<Control>1"; from entry 9 on no
        // key is expected.
        std::string shortcut = entry < 9 ? "<Control>" + std::to_string(entry + 1) : "";
        EXPECT_EQ(shortcutOf(application, item.action), shortcut) << item.label;
        // The null type accepts whatever variant the icon was serialized to; g_icon_deserialize
        // sorts that out.
        g_autoptr(GVariant) icon =
            g_menu_model_get_item_attribute_value(model, index, G_MENU_ATTRIBUTE_ICON, nullptr);
        ASSERT_NE(icon, nullptr) << item.label;
        g_autoptr(GIcon) image = g_icon_deserialize(icon);
        ASSERT_TRUE(G_IS_THEMED_ICON(image)) << item.label;
        const char* name = g_themed_icon_get_names(G_THEMED_ICON(image))[0];
        EXPECT_TRUE(gtk_icon_theme_has_icon(theme, name)) << item.label << ": " << name;
    };
    g_autoptr(GMenuModel) main = g_menu_model_get_item_link(go, 1, G_MENU_LINK_SECTION);
    ASSERT_EQ(g_menu_model_get_n_items(main), 9);
    for (int i = 0; i < 9; ++i) {
        checkDestination(main, i, static_cast<std::size_t>(i));
    }
    g_autoptr(GMenuModel) last = g_menu_model_get_item_link(go, 2, G_MENU_LINK_SECTION);
    ASSERT_EQ(g_menu_model_get_n_items(last), 1);
    EXPECT_EQ(stringAttribute(last, 0, G_MENU_ATTRIBUTE_LABEL), "更多页面");
    g_autoptr(GMenuModel) more = g_menu_model_get_item_link(last, 0, G_MENU_LINK_SUBMENU);
    ASSERT_EQ(g_menu_model_get_n_items(more), 19);
    for (int i = 0; i < 19; ++i) {
        // The submenu continues where the nine direct entries stop: i = 0 is entry 9 with tag 109,
        // and i = 18 is entry 27 with tag 127.
        checkDestination(more, i, static_cast<std::size_t>(9 + i));
    }
}

TEST_F(Menu, CommandsWithoutAWindowOpenOneFirst) {
    GActionGroup* app = G_ACTION_GROUP(browser.app().application());
    ASSERT_TRUE(browser.app().sessions().empty());
    g_action_group_activate_action(app, "new-window", nullptr);
    ASSERT_EQ(browser.app().sessions().size(), 1u);
    // Back to no windows, so that the next action also has to open one; a session left over would
    // make the count below 2.
    browser.closeAll();
    // What Ctrl+K sends when no window is there to take the key.
    g_action_group_activate_action(app, "command", g_variant_new_int32(4));
    ASSERT_EQ(browser.app().sessions().size(), 1u);
    EXPECT_EQ(browser.app().sessions().begin()->second->panel(), Panel::palette);
}

} // namespace
} // namespace ostrel::testing
