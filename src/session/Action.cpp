/*
 * Builds the command table once, on first use, and answers lookups in it by detailed name or menu
 * tag. The fixed commands come first, then one row for each site destination, made from
 * Destination::all. Each row carries its own handler and enabling rule as functions of a
 * Workspace, so callers need no switch over names. The table never changes after it is built, so
 * the spans and pointers handed out stay valid until the program ends.
 */
#include "session/Action.h"

#include <algorithm>

#include "session/Workspace.h"
#include "site/Destination.h"

namespace ostrel {
namespace {

using Perform = std::function<void(Workspace&, bool)>;
using Rule = std::function<bool(const Workspace&)>;

// A command that does the same in a wide and a narrow window.
template <class Call> Perform on(Call call) {
    // Fits a one-argument call to the two-argument Perform by dropping the compact flag. A command
    // that depends on the width, like the sidebar's, is written as a full lambda instead.
    return [call](Workspace& session, bool) { call(session); };
}

Perform showing(Panel panel) {
    // The panel is captured by value, since the returned function outlives this call.
    return on([panel](Workspace& session) { session.show(panel); });
}

// Shared by the rows that share, copy, open or mail the public link, so they are enabled and
// disabled together.
bool publicLink(const Workspace& session) {
    return session.hasPublicLink();
}

// Serves both search directions: the previous match is available exactly when the next one is.
bool findNext(const Workspace& session) {
    return session.canFindNext();
}

// Rows list their fields in the order Action declares them. Fields left out at the end keep their
// defaults, so a row that stops after its place has no handler here and counts as always enabled.
std::vector<Action> makeTable() {
    constexpr std::string_view app = "维莫奥屿", file = "文件", edit = "编辑", view = "显示", go = "前往",
                               window = "窗口";
    // Nonzero tags must be unique and stay below firstDestinationTag, where the destinations
    // begin; they need not follow the row order. Neighbouring rows with the same menu and group
    // number belong together: "win.undo" and "win.redo" share group 0, and "win.cut" opens group
    // 1.
    std::vector<Action> rows{
        {"app.about", "关于维莫奥屿", {}, 0, {app, 0}},
        {"app.settings", "设置…", {"<Primary>comma"}, 2, {app, 1}, showing(Panel::settings)},
        {"app.hide", "隐藏维莫奥屿", {}, 0, {app, 2}},
        {"app.quit", "退出维莫奥屿", {"<Primary>q"}, 0, {app, 3}},

        {"app.new-window", "新建窗口", {"<Primary>n"}, 1, {file, 0}},
        {"win.panel('publish')", "发布…", {"<Primary><Shift>n"}, 12, {file, 0}, showing(Panel::publish)},
        {"win.panel('downloads')", "下载…", {"<Primary><Shift>y"}, 11, {file, 0}, showing(Panel::downloads)},
        {"win.share", "分享公开页面…", {}, 13, {file, 1}, on([](Workspace& s) { s.share(); }), publicLink},
        {"win.copy-link",
         "拷贝公开链接",
         {},
         14,
         {file, 1},
         on([](Workspace& s) { s.copyLink(); }),
         publicLink},
        {"win.close", "关闭窗口", {"<Primary>w"}, 0, {file, 2}},

        {"win.undo", "撤销", {"<Primary>z"}, 0, {edit, 0}},
        {"win.redo", "重做", {"<Primary><Shift>z"}, 0, {edit, 0}},
        {"win.cut", "剪切", {"<Primary>x"}, 0, {edit, 1}},
        {"win.copy", "拷贝", {"<Primary>c"}, 0, {edit, 1}},
        {"win.paste", "粘贴", {"<Primary>v"}, 0, {edit, 1}},
        {"win.select-all", "全选", {"<Primary>a"}, 0, {edit, 1}},
        {"win.find", "在当前页查找…", {"<Primary>f"}, 15, {edit, 2}, on([](Workspace& s) { s.beginFind(); })},
        {"win.find-next",
         "查找下一个",
         {"<Primary>g", "F3"},
         16,
         {edit, 2},
         on([](Workspace& s) { s.find(false); }),
         findNext},
        {"win.find-previous",
         "查找上一个",
         {"<Primary><Shift>g", "<Shift>F3"},
         17,
         {edit, 2},
         on([](Workspace& s) { s.find(true); }),
         findNext},

        {"win.toggle-sidebar",
         "切换侧栏",
         {"F9"},
         3,
         {view, 0},
         [](Workspace& s, bool compact) { s.toggleSidebar(compact); }},
        {"win.reload", "重新载入", {"<Primary>r", "F5"}, 7, {view, 0}, on([](Workspace& s) { s.reload(); })},
        {"win.zoom-in",
         "放大",
         {"<Primary>equal", "<Primary>plus"},
         8,
         {view, 1},
         on([](Workspace& s) { s.zoomIn(); }),
         [](const Workspace& s) { return s.canZoomIn(); }},
        {"win.zoom-out",
         "缩小",
         {"<Primary>minus"},
         9,
         {view, 1},
         on([](Workspace& s) { s.zoomOut(); }),
         [](const Workspace& s) { return s.canZoomOut(); }},
        {"win.actual-size", "实际大小", {"<Primary>0"}, 10, {view, 1}, on([](Workspace& s) {
             s.actualSize();
         })},
        {"win.fullscreen", "切换全屏", {"F11"}, 0, {view, 2}},

        {"win.panel('palette')", "搜索或前往…", {"<Primary>k"}, 4, {go, 0}, showing(Panel::palette)},
        {"win.skills", "查找资源与安装 Skill…", {"<Primary><Shift>k"}, 18, {go, 0}, on([](Workspace& s) {
             s.openSkillFinder();
         })},
        {"win.skills-page('installed')", "已安装的 Skill…", {"<Primary><Shift>j"}, 0, {go, 0}},
        // Going back or forward leaves the open panel first.
        {"win.back",
         "后退",
         {"<Alt>Left", "<Primary>bracketleft"},
         5,
         {go, 0},
         on([](Workspace& s) {
             s.show(std::nullopt);
             s.goBack();
         }),
         [](const Workspace& s) { return s.canGoBack(); }},
        {"win.forward",
         "前进",
         {"<Alt>Right", "<Primary>bracketright"},
         6,
         {go, 0},
         on([](Workspace& s) {
             s.show(std::nullopt);
             s.goForward();
         }),
         [](const Workspace& s) { return s.canGoForward(); }},

        {"win.minimize", "最小化", {"<Primary>m"}, 0, {window, 0}},
        {"win.maximize", "缩放", {}, 0, {window, 0}},
        {"app.present-all", "全部移到前面", {}, 0, {window, 1}},

        // Commands of the window's own buttons, without a menu item. The share popover's other two
        // choices go with copying the link.
        {"win.open-link", "", {}, 0, {}, on([](Workspace& s) { s.openLinkInBrowser(); }), publicLink},
        {"win.mail-link", "", {}, 0, {}, on([](Workspace& s) { s.sendLinkByMail(); }), publicLink},
        {"win.end-find", "", {}, 0, {}, on([](Workspace& s) { s.endFind(); })},
        {"win.stop", "", {}, 0, {}, on([](Workspace& s) { s.stop(); })},
    };
    // The site's destinations: Ctrl+1 … Ctrl+9 go to the main ones in their order, tags follow the list.
    for (std::size_t index = 0; index < Destination::all.size(); ++index) {
        // Keys and tags both come from the position, so reordering Destination::all changes them.
        // Index 0 gets Ctrl+1 and tag 100; index 9 gets tag 109 and no key.
        const Destination& destination = Destination::all[index];
        std::vector<std::string> keys;
        // Only the digits 1 to 9 are given out; Ctrl+0 already belongs to "win.actual-size".
        if (index < 9) {
            keys.push_back("<Primary>" + std::to_string(index + 1));
        }
        // An owned copy, used for the action's name and captured by its handler, so both lead to
        // the same path.
        std::string path(destination.path);
        // The place stays empty although the label is set, because the menu places destinations
        // itself.
        rows.push_back({Action::go(path),
                        std::string(destination.label),
                        std::move(keys),
                        Action::firstDestinationTag + static_cast<int>(index),
                        {},
                        on([path](Workspace& s) { s.go(path); })});
    }
    return rows;
}

const std::vector<Action>& table() {
    // Built at the first call rather than at program start, and only once even if threads call it
    // together. Handing out the same vector each time is what keeps pointers to its rows valid.
    static const std::vector<Action> rows = makeTable();
    return rows;
}

} // namespace

std::span<const Action> Action::all() {
    return table();
}

const Action* Action::named(std::string_view name) {
    // Compares the whole detailed name, target included: "win.panel('publish')" is found,
    // "win.panel" alone is not.
    auto found = std::ranges::find(table(), name, &Action::name);
    return found != table().end() ? &*found : nullptr;
}

const Action* Action::tagged(int tag) {
    // Many rows carry tag 0, so without this check the search would return the first of them,
    // "app.about".
    if (tag == 0) {
        return nullptr;
    }
    // The first match wins, so a repeated tag would make the later row unreachable from the menu.
    auto found = std::ranges::find(table(), tag, &Action::tag);
    return found != table().end() ? &*found : nullptr;
}

std::string Action::go(std::string_view path) {
    // makeTable() names the destination rows through this function as well, so named(go(path))
    // finds the row of a path listed in Destination::all. The path is put between the quotes
    // unchanged.
    return "win.go('" + std::string(path) + "')";
}

std::string_view Action::windowAction() const {
    std::string_view rest(name);
    // A parenthesis or a colon marks a target in a detailed name. "win.zoom-in" gives "zoom-in",
    // while "win.go('/x')" and "app.quit" give an empty view.
    if (!rest.starts_with("win.") || rest.find_first_of("(:") != std::string_view::npos) {
        return {};
    }
    // Skips the four characters of "win.". The result points into `name`, so it must not outlive
    // this action.
    return rest.substr(4);
}

} // namespace ostrel
