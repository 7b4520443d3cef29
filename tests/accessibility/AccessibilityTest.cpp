// The application as a screen reader user meets it: the real program on the community demo, read over the
// accessibility bus and driven by accessible names and keys alone.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "AccessibleNode.h"
#include "Demo.h"
#include "Keyboard.h"
#include "RunningApp.h"
#include "base/Settings.h"
#include "skills/InstallLedger.h"

namespace ostrel::testing {
namespace {

using namespace std::chrono_literals;

class Accessibility : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (std::getenv("DISPLAY") == nullptr || std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
            return;
        }
        g_autofree char* made = g_dir_make_tmp("ostrel-accessibility-XXXXXX", nullptr);
        folder() = made;
        auto started = testsite::Demo::start(folder() / "demo");
        ASSERT_TRUE(started) << started.error().description();
        demo() = std::move(*started);
    }
    static void TearDownTestSuite() {
        demo().reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder(), ignored);
    }

    void SetUp() override {
        if (!demo()) {
            GTEST_SKIP() << "no display or session bus";
        }
        ASSERT_EQ(atspi_init() >= 0, true);
        ASSERT_TRUE(keys) << "cannot open the display";
    }
    void TearDown() override { app.reset(); }

    // Starts the program on the demo page `path` and waits until it is on the bus with its window;
    // `prepare` first sees the folder that holds the program's home, data and configuration.
    AccessibleNode launch(const std::string& path, std::chrono::seconds limit = 90s,
                          const std::function<void(const std::filesystem::path&)>& prepare = {}) {
        static int launched = 0;
        const auto own = folder() / ("app-" + std::to_string(++launched));
        if (prepare)
            prepare(own);
        app = std::make_unique<RunningApp>(demo()->settingsPath(), own, demo()->origin() + path);
        AccessibleNode root = AccessibleNode::application(app->pid(), limit);
        if (root) {
            // Keys go to the window under the pointer.
            AccessibleNode window =
                root.waitFor([](const AccessibleNode& node) { return node.role() == ATSPI_ROLE_FRAME; });
            if (auto centre = window.centre()) {
                keys.moveTo(centre->first, centre->second);
            }
        }
        return root;
    }

    static std::filesystem::path& folder() {
        static std::filesystem::path path;
        return path;
    }
    static std::unique_ptr<testsite::Demo>& demo() {
        static std::unique_ptr<testsite::Demo> running;
        return running;
    }

    Keyboard keys;
    std::unique_ptr<RunningApp> app;
};

TEST_F(Accessibility, TheSkillFinderIsUsedByNamesAndKeysFromSearchToTheFolderOffer) {
    AccessibleNode root = launch("/community/discover");
    ASSERT_TRUE(root) << "the application never appeared on the accessibility bus";
    AccessibleNode opener = root.waitFor(named("查找资源与安装 Skill", ATSPI_ROLE_PUSH_BUTTON));
    ASSERT_TRUE(opener) << root.outline();
    ASSERT_TRUE(opener.press());

    AccessibleNode field = root.waitFor(named("搜索资源", ATSPI_ROLE_ENTRY), 30s);
    ASSERT_TRUE(field) << "no entry named 搜索资源:\n" << root.outline();
    EXPECT_TRUE(root.waitFor(
        [&](const AccessibleNode& node) {
            return node.role() == ATSPI_ROLE_ENTRY && node.name() == "搜索资源" &&
                   node.has(ATSPI_STATE_FOCUSED);
        },
        30s))
        << "the search field does not have the focus";
    keys.type("meeting");
    keys.press("Return");

    // The results are a list whose rows a screen reader speaks by their title, kind and name.
    AccessibleNode row = root.waitFor(named("整理会议纪要 · Skill · meeting-minutes", ATSPI_ROLE_LIST_ITEM));
    ASSERT_TRUE(row) << "no result row named 整理会议纪要 · Skill · meeting-minutes:\n" << root.outline();
    AccessibleNode install = row.find(named("查看安装", ATSPI_ROLE_PUSH_BUTTON));
    ASSERT_TRUE(install) << row.outline();
    ASSERT_TRUE(install.press());

    AccessibleNode offer = root.waitFor([](const AccessibleNode& node) {
        return node.role() == ATSPI_ROLE_PUSH_BUTTON && node.name() == "选择文件夹并安装…" &&
               node.has(ATSPI_STATE_SENSITIVE);
    });
    ASSERT_TRUE(offer) << "no folder offer:\n" << root.outline();
    ASSERT_TRUE(offer.press());
    // A window of its own asks where the Skill goes: the folder chooser, or first whether to create the
    // host's skills folder that this new home folder does not have yet.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    bool asked = false;
    while (!asked && std::chrono::steady_clock::now() < deadline) {
        for (const auto& window : root.children()) {
            const std::string name = window.name();
            asked = asked || name == "安装 meeting-minutes" ||
                    (name.starts_with("创建 ~/") && name.ends_with("/skills？"));
        }
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_TRUE(asked) << root.outline();
}

TEST_F(Accessibility, ThePalettesFieldIsANamedEntryWithItsKeysAsDescription) {
    AccessibleNode root = launch("/community/discover");
    ASSERT_TRUE(root) << "the application never appeared on the accessibility bus";
    AccessibleNode pill = root.waitFor(named("快速前往", ATSPI_ROLE_PUSH_BUTTON));
    ASSERT_TRUE(pill) << root.outline();
    ASSERT_TRUE(pill.press());

    AccessibleNode field = root.waitFor(named("全站搜索或前往页面", ATSPI_ROLE_ENTRY), 30s);
    ASSERT_TRUE(field) << "no entry named 全站搜索或前往页面:\n" << root.outline();
    EXPECT_EQ(field.description(), "上下箭头选择，回车打开，Esc 关闭");
    EXPECT_TRUE(root.waitFor(
        [](const AccessibleNode& node) {
            return node.role() == ATSPI_ROLE_ENTRY && node.name() == "全站搜索或前往页面" &&
                   node.has(ATSPI_STATE_FOCUSED);
        },
        30s))
        << "the palette's field does not have the focus";
}

TEST_F(Accessibility, TheApplicationIsOnTheBusWhileItsFirstPageWaitsForAnImage) {
    // The page's image never answers, so the first load runs until the window's 60-second limit.
    AccessibleNode root = launch("/stalled-image", 150s);
    ASSERT_TRUE(root) << "the application never appeared on the accessibility bus";
    // Still the first load: the cover's spinner says so. While it spins the window answers slowly, so
    // the search starts from the end of the window, where the page area is.
    EXPECT_TRUE(root.findLast([](const AccessibleNode& node) { return node.name() == "正在连接维莫奥屿"; }))
        << "the application appeared only once its first load had ended";
}

// What a screen reader walks through: every object has a name of the interface or none, never the name
// of the toolkit class that draws it, and no image stands unnamed (an icon beside its text is left out).
TEST_F(Accessibility, NoObjectIsNamedAfterItsClassAndNoImageIsUnnamed) {
    AccessibleNode root = launch("/community/discover");
    ASSERT_TRUE(root) << "the application never appeared on the accessibility bus";
    ASSERT_TRUE(root.waitFor(named("查找资源与安装 Skill", ATSPI_ROLE_PUSH_BUTTON))) << root.outline();
    const std::regex className("^(Gtk|Adw|Ostrel|WebKit)[A-Z][A-Za-z]+$");
    auto wrong = root.findAll([&](const AccessibleNode& node) {
        return std::regex_match(node.name(), className) ||
               (node.role() == ATSPI_ROLE_IMAGE && node.name().empty());
    });
    std::string names;
    for (const auto& node : wrong) {
        names += node.roleName() + " \"" + node.name() + "\"\n";
    }
    EXPECT_TRUE(wrong.empty()) << names;
}

// The keyboard as the bus sees it: F6 goes from the page to the title strip, the sidebar and back to the
// page, and the palette closed with Escape gives the focus back to where it was.
TEST_F(Accessibility, F6GoesRoundTheWindowAndEscapeGivesTheFocusBack) {
    AccessibleNode root = launch("/community/discover");
    ASSERT_TRUE(root) << "the application never appeared on the accessibility bus";
    const auto focusedIn = [&](const char* name, AtspiRole role) {
        return root.waitFor(
            [&](const AccessibleNode& node) {
                return node.name() == name && node.role() == role &&
                       (node.has(ATSPI_STATE_FOCUSED) || node.find([](const AccessibleNode& inner) {
                           return inner.has(ATSPI_STATE_FOCUSED);
                       }));
            },
            30s);
    };
    ASSERT_TRUE(focusedIn("页面内容", ATSPI_ROLE_FILLER)) << "the page has no focus:\n" << root.outline();
    keys.press("F6");
    EXPECT_TRUE(focusedIn("标题栏", ATSPI_ROLE_TOOL_BAR)) << root.outline();
    keys.press("F6");
    EXPECT_TRUE(focusedIn("侧栏", ATSPI_ROLE_PANEL)) << root.outline();
    keys.press("F6");
    EXPECT_TRUE(focusedIn("页面内容", ATSPI_ROLE_FILLER)) << root.outline();

    keys.press("F6");
    ASSERT_TRUE(focusedIn("标题栏", ATSPI_ROLE_TOOL_BAR)) << root.outline();
    keys.press("k", {"Control_L"});
    ASSERT_TRUE(focusedIn("全站搜索或前往页面", ATSPI_ROLE_ENTRY)) << root.outline();
    keys.press("Escape");
    EXPECT_TRUE(focusedIn("标题栏", ATSPI_ROLE_TOOL_BAR)) << "Escape did not give the focus back:\n"
                                                          << root.outline();
}

// The installed list by keys alone: Ctrl+Shift+J opens it, its row is a list item that says its name,
// state and the new version, and Tab goes from the row to each of its buttons.
TEST_F(Accessibility, TheInstalledListIsOpenedByItsShortcutAndWalkedRowThenButtonsByTab) {
    AccessibleNode root = launch("/community/discover", 90s, [](const std::filesystem::path& own) {
        // An install of an older commit than the demo's guide names; the folder holds what was recorded.
        const auto skill = own / "home/.agents/skills/meeting-minutes";
        std::filesystem::create_directories(skill);
        InstallRecord record{.resourceId = "meeting-minutes",
                             .versionId = "v3",
                             .displayName = "整理会议纪要",
                             .name = "meeting-minutes",
                             .repository = "ostrel-demo/meeting-kit",
                             .commit = std::string(40, 'a'),
                             .path = "skills/meeting-minutes",
                             .host = "codex",
                             .folder = skill,
                             .installedAt = "2026-12-21T14:05:09.250Z"};
        ASSERT_TRUE(
            InstallLedger(own / "data" / Settings::current().appId / "installed-skills").write(record));
    });
    ASSERT_TRUE(root) << "the application never appeared on the accessibility bus";
    ASSERT_TRUE(root.waitFor([](const AccessibleNode& node) { return node.role() == ATSPI_ROLE_FRAME; }));
    keys.press("j", {"Control_L", "Shift_L"});

    AccessibleNode list = root.waitFor(named("已安装", ATSPI_ROLE_LIST), 30s);
    ASSERT_TRUE(list) << "no list named 已安装:\n" << root.outline();
    AccessibleNode row = list.waitFor(named("整理会议纪要，完好，有新版本", ATSPI_ROLE_LIST_ITEM));
    ASSERT_TRUE(row) << "no row named 整理会议纪要，完好，有新版本:\n" << list.outline();
    for (const char* button : {"在文件管理器中显示", "查看改动", "更新", "移除"})
        EXPECT_TRUE(row.find(named(button, ATSPI_ROLE_PUSH_BUTTON)) ||
                    row.find(named(button, ATSPI_ROLE_TOGGLE_BUTTON)))
            << button << " is not a button of the row:\n"
            << row.outline();

    const auto focused = [&](const std::string& name) {
        return bool(root.waitFor(
            [&](const AccessibleNode& node) { return node.name() == name && node.has(ATSPI_STATE_FOCUSED); },
            10s));
    };
    // The shortcut took the keyboard along to the list's switch; Tab goes on to the row.
    ASSERT_TRUE(focused("已安装")) << root.outline();
    bool onRow = false;
    std::string passed; // what Tab went through on its way
    for (int presses = 0; presses < 4 && !onRow; ++presses) {
        keys.press("Tab");
        onRow = focused("整理会议纪要，完好，有新版本");
        if (AccessibleNode focus =
                root.find([](const AccessibleNode& node) { return node.has(ATSPI_STATE_FOCUSED); }))
            passed += "[" + focus.roleName() + "] " + focus.name() + "\n";
    }
    ASSERT_TRUE(onRow) << "Tab never reached the row, passing:\n" << passed;
    keys.press("Tab");
    EXPECT_TRUE(focused("在文件管理器中显示"));
    keys.press("Tab");
    EXPECT_TRUE(focused("更新")) << "查看改动 is insensitive for an intact folder and is passed over";
    keys.press("Tab");
    EXPECT_TRUE(focused("移除"));
}

} // namespace
} // namespace ostrel::testing
