/*
 * Checks the window's "more" menu as plain data, without building a widget. The nested menu model
 * is flattened into a list of label, action and target, with a marker after each section, and
 * compared entry by entry with the expected list. A changed order, a lost section or a wrong
 * target therefore fails at its own index.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "site/Destination.h"
#include "ui/MoreMenu.h"

namespace ostrel {
namespace {

// A missing attribute is kept as empty text, so a submenu's heading has a label and nothing else.
struct Entry {
    std::string label;
    std::string action;
    std::string target;
};

// Gives empty text for an absent attribute but "?" for one that is not a string, so the two cannot
// be confused. The text belongs to the variant and is copied into the result before the variant is
// released.
std::string attribute(GMenuModel* menu, int item, const char* name) {
    g_autoptr(GVariant) value = g_menu_model_get_item_attribute_value(menu, item, name, nullptr);
    if (value == nullptr) {
        return {};
    }
    return g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_get_string(value, nullptr) : "?";
}

// The entries of every section in order, a "—" after each section, a submenu's entries after its own.
void flatten(GMenuModel* menu, std::vector<Entry>& out) {
    for (int i = 0; i < g_menu_model_get_n_items(menu); ++i) {
        if (g_autoptr(GMenuModel) section = g_menu_model_get_item_link(menu, i, G_MENU_LINK_SECTION)) {
            flatten(section, out);
            out.push_back({"—", "", ""});
            continue;
        }
        out.push_back({attribute(menu, i, G_MENU_ATTRIBUTE_LABEL),
                       attribute(menu, i, G_MENU_ATTRIBUTE_ACTION),
                       attribute(menu, i, G_MENU_ATTRIBUTE_TARGET)});
        // A submenu adds no marker of its own, so its entries follow its heading directly.
        if (g_autoptr(GMenuModel) submenu = g_menu_model_get_item_link(menu, i, G_MENU_LINK_SUBMENU)) {
            flatten(submenu, out);
        }
    }
}

TEST(MoreMenu, EntriesInOrderAsWindowActionsWithTheZoomInTheResetEntry) {
    auto menu = moreMenu(1.25);
    std::vector<Entry> entries;
    flatten(G_MENU_MODEL(menu.get()), entries);
    std::vector<Entry> expected{
        {"在当前页查找…", "win.find", ""},
        {"拷贝公开链接", "win.copy-link", ""},
        {"在浏览器中打开公开页面", "win.open-link", ""},
        {"—", "", ""},
        {"发布…", "win.panel", "publish"},
        {"更多功能", "", ""},
    };
    // Built from the table itself, so a destination added there is expected here without an edit.
    for (const auto& destination : Destination::more) {
        expected.push_back({std::string(destination.label), "win.go", std::string(destination.path)});
    }
    expected.insert(expected.end(), {
                                        {"—", "", ""},
                                        {"放大", "win.zoom-in", ""},
                                        {"缩小", "win.zoom-out", ""},
                                        {"恢复实际大小  ·  当前 125%", "win.actual-size", ""},
                                        {"—", "", ""},
                                        {"设置…", "app.settings", ""},
                                        {"—", "", ""},
                                    });
    // Stops the test on a length mismatch, because the loop below indexes both lists by the
    // expected size.
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].label, expected[i].label) << i;
        EXPECT_EQ(entries[i].action, expected[i].action) << i;
        EXPECT_EQ(entries[i].target, expected[i].target) << i;
    }
}

} // namespace
} // namespace ostrel
