// The one table of commands that the menu, the shortcuts and the window's actions are built from.
#include <set>

#include <gtest/gtest.h>

#include "session/Action.h"
#include "site/Destination.h"

namespace ostrel::testing {
namespace {

// Pins the tags to their commands and labels. Tags 1 to 18 are fixed commands; 103 stands for the
// destinations, which start at 100, and is the one at index 3.
TEST(ActionTable, EachMenuTagNamesItsCommand) {
    struct Row {
        int tag;
        const char* name;
        const char* label;
    };
    const Row rows[] = {
        {1, "app.new-window", "新建窗口"},
        {2, "app.settings", "设置…"},
        {3, "win.toggle-sidebar", "切换侧栏"},
        {4, "win.panel('palette')", "搜索或前往…"},
        {5, "win.back", "后退"},
        {6, "win.forward", "前进"},
        {7, "win.reload", "重新载入"},
        {8, "win.zoom-in", "放大"},
        {9, "win.zoom-out", "缩小"},
        {10, "win.actual-size", "实际大小"},
        {11, "win.panel('downloads')", "下载…"},
        {12, "win.panel('publish')", "发布…"},
        {13, "win.share", "分享公开页面…"},
        {14, "win.copy-link", "拷贝公开链接"},
        {15, "win.find", "在当前页查找…"},
        {16, "win.find-next", "查找下一个"},
        {17, "win.find-previous", "查找上一个"},
        {18, "win.skills", "查找资源与安装 Skill…"},
        {103, "win.go('/community/topics')", "社区"},
    };
    for (const Row& row : rows) {
        const Action* action = Action::tagged(row.tag);
        ASSERT_NE(action, nullptr) << row.tag;
        EXPECT_EQ(action->name, row.name) << row.tag;
        EXPECT_EQ(action->label, row.label) << row.tag;
        // Compares pointers: both lookups must lead to the same entry of the table, not to equal
        // copies.
        EXPECT_EQ(Action::named(row.name), action);
        // Every tagged command but a new window acts on the session the application gives it.
        EXPECT_EQ(static_cast<bool>(action->perform), row.tag != 1) << row.tag;
    }
    // Tries 0, which marks a command without a tag, the first number after the fixed commands,
    // both sides of the destinations' range and a negative number.
    for (int tag : {0, 19, 99, 128, -1}) {
        EXPECT_EQ(Action::tagged(tag), nullptr) << tag;
    }
}

TEST(ActionTable, NamesAndTagsAreUniqueAndEveryDestinationIsACommand) {
    std::set<std::string> names;
    std::set<int> tags;
    for (const Action& action : Action::all()) {
        EXPECT_TRUE(names.insert(action.name).second) << action.name << " twice";
        // Untagged commands share 0, so it is left out of the check for duplicates.
        if (action.tag != 0) {
            EXPECT_TRUE(tags.insert(action.tag).second) << action.tag << " twice";
        }
        EXPECT_TRUE(action.name.starts_with("win.") || action.name.starts_with("app.")) << action.name;
        // Destinations are the exception: a win.go( command has a label but no place in the menu.
        EXPECT_EQ(action.place.menu.empty(), action.label.empty() || action.name.starts_with("win.go("))
            << action.name << ": a menu item has a label, a label a menu item";
    }
    // Equal only if each of the 18 fixed commands and each destination brings a tag of its own.
    EXPECT_EQ(tags.size(), 18u + Destination::all.size());
    for (std::size_t index = 0; index < Destination::all.size(); ++index) {
        const Action* action = Action::named(Action::go(Destination::all[index].path));
        ASSERT_NE(action, nullptr) << Destination::all[index].path;
        EXPECT_EQ(action->tag, 100 + static_cast<int>(index));
        EXPECT_EQ(action->label, Destination::all[index].label);
        // The first nine destinations, index 0 to 8, have one shortcut each; from index 9 on there
        // is none.
        EXPECT_EQ(action->accelerators.size(), index < 9 ? 1u : 0u) << action->name;
    }
}

// Only a plain win. name gives a result, with the prefix removed. A command with a parameter or an
// app. command gives an empty string.
TEST(ActionTable, WindowActionIsTheBareNameOfAWindowCommand) {
    EXPECT_EQ(Action::named("win.zoom-in")->windowAction(), "zoom-in");
    EXPECT_EQ(Action::named("win.panel('publish')")->windowAction(), "");
    EXPECT_EQ(Action::named("app.settings")->windowAction(), "");
    EXPECT_EQ(Action::named("win.go('/community/discover')")->windowAction(), "");
}

} // namespace
} // namespace ostrel::testing
