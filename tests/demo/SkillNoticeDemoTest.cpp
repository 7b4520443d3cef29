// The application's start-up look at the installed Skills, on the demo and on a private session bus whose
// notification server is the test: the records are settled before a window's list reads them, and at most
// once a day a notice "1 个 Skill 有新版本" goes to the desktop, whose action opens the installed list.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "Demo.h"
#include "DemoSuite.h"
#include "Program.h"
#include "app/OstrelApp.h"
#include "base/Settings.h"
#include "site/Site.h"
#include "skills/InstallLedger.h"
#include "support/MainLoop.h"
#include "support/WidgetTree.h"
#include "ui/InstalledSkillsView.h"
#include "ui/WindowPresenter.h"
#include "webkit/WebContext.h"

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using Clock = SkillUpdateCheck::Clock;

constexpr const char* meetingKit = "ostrel-demo/meeting-kit";

bool until(const std::function<bool()>& done) {
    return test::iterateUntil(done, test::limits::engine);
}

// What the desktop's notification server was asked to show.
struct Shown {
    std::string application;
    std::string id;
    std::string title;
    std::string action;
};

// org.gtk.Notifications on the private bus, as GNOME Shell serves it: GNotification sends its notices here.
class NotificationServer {
public:
    NotificationServer() {
        g_autofree char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        connection_ = g_dbus_connection_new_for_address_sync(
            address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        static const char* xml = "<node><interface name='org.gtk.Notifications'>"
                                 "<method name='AddNotification'><arg type='s' direction='in'/>"
                                 "<arg type='s' direction='in'/><arg type='a{sv}' direction='in'/></method>"
                                 "<method name='RemoveNotification'><arg type='s' direction='in'/>"
                                 "<arg type='s' direction='in'/></method></interface></node>";
        node_ = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable table = {
            [](GDBusConnection*, const char*, const char*, const char*, const char* method,
               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
                auto* self = static_cast<NotificationServer*>(data);
                if (g_strcmp0(method, "AddNotification") == 0) {
                    const char* application = nullptr;
                    const char* id = nullptr;
                    g_autoptr(GVariant) notice = nullptr;
                    g_variant_get(parameters, "(&s&s@a{sv})", &application, &id, &notice);
                    Shown shown{application, id, {}, {}};
                    const char* text = nullptr;
                    if (g_variant_lookup(notice, "title", "&s", &text))
                        shown.title = text;
                    if (g_variant_lookup(notice, "default-action", "&s", &text))
                        shown.action = text;
                    self->shown.push_back(std::move(shown));
                }
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr,
            nullptr,
            {nullptr}};
        object_ = g_dbus_connection_register_object(connection_, "/org/gtk/Notifications",
                                                    node_->interfaces[0], &table, this, nullptr, nullptr);
        owner_ = g_bus_own_name_on_connection(
            connection_, "org.gtk.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const char*, gpointer data) {
                static_cast<NotificationServer*>(data)->owned = true;
            },
            nullptr, this, nullptr);
    }
    ~NotificationServer() {
        g_bus_unown_name(owner_);
        g_dbus_connection_unregister_object(connection_, object_);
        g_dbus_node_info_unref(node_);
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }

    // Activates the notice's `action` of the application `name` as the desktop does when the notice is
    // clicked: an "app." action by its bare name, through org.freedesktop.Application. Answers the error.
    std::optional<std::string> activate(const std::string& name, const std::string& path,
                                        std::string action) {
        if (!action.starts_with("app."))
            return "not an action of the application: " + action;
        action = action.substr(4);
        struct Answer {
            bool done = false;
            std::optional<std::string> error;
        } answer;
        g_dbus_connection_call(
            connection_, name.c_str(), path.c_str(), "org.freedesktop.Application", "ActivateAction",
            g_variant_new("(s@av@a{sv})", action.c_str(),
                          g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0),
                          g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
            nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto& answer = *static_cast<Answer*>(data);
                GError* error = nullptr;
                g_autoptr(GVariant) reply =
                    g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                if (error != nullptr) {
                    answer.error = error->message;
                    g_error_free(error);
                }
                answer.done = true;
            },
            &answer);
        if (!until([&] { return answer.done; }))
            return "no answer";
        return answer.error;
    }

    std::vector<Shown> shown;
    bool owned = false;

private:
    GDBusConnection* connection_ = nullptr;
    GDBusNodeInfo* node_ = nullptr;
    guint object_ = 0;
    guint owner_ = 0;
};

class SkillNotice : public test::DemoSuite {
protected:
    static void SetUpTestSuite() {
        // A bus of the test's own, before anything of the process connects to one.
        // It unsets DISPLAY against X11 autolaunching; the windows still need it.
        const char* display = std::getenv("DISPLAY");
        const std::string kept = display ? display : "";
        bus() = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus());
        if (!kept.empty())
            setenv("DISPLAY", kept.c_str(), 1);
        startDemo("ostrel-notice-demo-XXXXXX");
    }
    static void TearDownTestSuite() {
        stopDemo();
        // Without waiting for the process's own connection to go: the engine may hold it a while longer.
        // Kept: releasing it waits for that connection after all.
        g_test_dbus_stop(bus());
    }
    static GTestDBus*& bus() {
        static GTestDBus* running = nullptr;
        return running;
    }

    void SetUp() override {
        if (!gtk_init_check()) {
            GTEST_SKIP() << "no display";
        }
        server = std::make_unique<NotificationServer>();
        ASSERT_TRUE(until([&] { return server->owned; }));
    }

    void TearDown() override {
        closeAll();
        server.reset();
    }

    // An application whose start-up check reads the real records and the demo's guides, on the test's
    // clock and with its setting and last check held here.
    void launch(const std::string& name) {
        OstrelApp::Options options = windowOptions(name);
        auto calls = SkillUpdateCheck::Calls::real();
        calls.guide = [this, read = calls.guide](const std::string& id, std::stop_token token) {
            ++guideReads;
            return read(id, std::move(token));
        };
        // Read first by every check that runs, even one stopped at once by the application's end.
        calls.list = [this, list = calls.list] {
            ++checks;
            return list();
        };
        if (settle)
            calls.reconcile = settle;
        options.skillCheck = OstrelApp::Options::SkillCheck{
            .calls = std::move(calls),
            .notices = [this] { return notices; },
            .checkedAt = [this] { return checkedAt; },
            .storeCheckedAt = [this](Clock::time_point at) { checkedAt = at; },
            .now = [this] { return now; },
        };
        app = std::make_unique<OstrelApp>(Site::online(), std::make_shared<WebContext>(Settings::current()),
                                          std::move(options));
        EXPECT_TRUE(app->start());
    }

    // Installs meeting-minutes while the catalogue names the older commit, so that its guide now names
    // a newer one.
    void installOlder() {
        const auto skills = folder() / "notice" / "skills";
        std::filesystem::create_directories(skills);
        const auto latest = demo()->pinnedCommit(meetingKit);
        demo()->catalog().pin(meetingKit, *demo()->earlierCommit(meetingKit));
        const auto installed =
            test::runSkill({"install", "--host", "generic", "--dir", skills.string(), "meeting-minutes"});
        demo()->catalog().pin(meetingKit, latest);
        ASSERT_EQ(installed.status, 0) << installed.err;
    }

    void closeAll() {
        if (!app)
            return;
        closeWindows(*app);
        app.reset(); // joins the start-up check
    }

    std::unique_ptr<NotificationServer> server;
    std::unique_ptr<OstrelApp> app;
    std::atomic<int> guideReads = 0;
    std::atomic<int> checks = 0;
    bool notices = true;
    std::optional<Clock::time_point> checkedAt;
    Clock::time_point now = Clock::from_time_t(1'800'000'000);
    std::function<void()> settle;
};

TEST_F(SkillNotice, TellsTheDesktopOnceADayAndItsActionOpensTheInstalledList) {
    installOlder();
    launch("com.vemo.Ostrel.NoticeTests.First");
    ASSERT_TRUE(until([&] { return !server->shown.empty(); }));
    ASSERT_EQ(server->shown.size(), 1u);
    EXPECT_EQ(server->shown[0].application, "com.vemo.Ostrel.NoticeTests.First");
    EXPECT_EQ(server->shown[0].title, "1 个 Skill 有新版本");
    EXPECT_EQ(server->shown[0].action, "app.installed-skills");
    ASSERT_TRUE(until([&] { return checkedAt.has_value(); }));
    EXPECT_EQ(checkedAt, now) << "the day of the check is kept";
    EXPECT_EQ(guideReads, 1);

    // Clicking the notice: a window opens on the installed list.
    ASSERT_EQ(server->activate("com.vemo.Ostrel.NoticeTests.First",
                               g_application_get_dbus_object_path(G_APPLICATION(app->application())),
                               server->shown[0].action),
              std::nullopt);
    ASSERT_TRUE(until([&] { return app->sessions().size() == 1; }));
    const auto session = app->sessions().begin()->second;
    EXPECT_EQ(session->panel(), Panel::skills);
    auto* window = GTK_WIDGET(dynamic_cast<WindowPresenter*>(session->window().get())->gtkWindow());
    ASSERT_TRUE(until([&] {
        GtkWidget* view = test::find(window, [](GtkWidget* w) { return OSTREL_IS_INSTALLED_SKILLS_VIEW(w); });
        return test::drawn(view);
    }));
    closeAll();

    // Started again within the day the catalogue is not asked; nor with the setting off; a day later it is.
    now += 23h;
    launch("com.vemo.Ostrel.NoticeTests.Second");
    closeAll();
    notices = false;
    now += 2h;
    launch("com.vemo.Ostrel.NoticeTests.Off");
    closeAll();
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(server->shown.size(), 1u);
    notices = true;
    launch("com.vemo.Ostrel.NoticeTests.NextDay");
    ASSERT_TRUE(until([&] { return server->shown.size() == 2; }));
    EXPECT_EQ(server->shown[1].title, "1 个 Skill 有新版本");
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(guideReads, 2);
}

TEST_F(SkillNotice, AWindowsListReadsTheRecordsOnlyOnceTheStartHasSettledThem) {
    // The start is settling an interrupted update, which puts a record in place when it is done.
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    const auto skill = folder() / "settled" / "skills" / "settled-skill";
    settle = [&] {
        std::unique_lock lock(mutex);
        // Bounded, so that a failing test still ends.
        changed.wait_for(lock, 60s, [&] { return released; });
        InstallRecord record{.resourceId = "meeting-minutes",
                             .name = "settled-skill",
                             .commit = std::string(40, 'a'),
                             .folder = skill,
                             .installedAt = "2026-12-21T14:05:09.250Z"};
        ASSERT_TRUE(InstallLedger::standard()->write(record));
    };
    notices = false;
    launch("com.vemo.Ostrel.NoticeTests.Settle");
    auto session = app->openWindow(Site::online().url("/community/discover"));
    ASSERT_TRUE(session);
    auto* window = GTK_WIDGET(dynamic_cast<WindowPresenter*>(session->window().get())->gtkWindow());
    ASSERT_TRUE(gtk_widget_activate_action(window, "win.skills-page", "s", "installed"));
    GtkWidget* view = nullptr;
    ASSERT_TRUE(until([&] {
        view = test::find(window, [](GtkWidget* w) { return OSTREL_IS_INSTALLED_SKILLS_VIEW(w); });
        return test::drawn(view);
    }));
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    EXPECT_TRUE(until([&] {
        return ostrel_installed_skills_view_row(OSTREL_INSTALLED_SKILLS_VIEW(view), skill);
    })) << "the list shows the record the start settled";
}

} // namespace
} // namespace ostrel
