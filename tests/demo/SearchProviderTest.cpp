// The desktop search as GNOME Shell uses it: calls over the session bus to the application's own name, on
// the community demo. Each test starts the application under a name of its own; the demo runs once per
// process. The site is stopped by the last test, so that one comes last.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "Demo.h"
#include "DemoSuite.h"
#include "app/OstrelApp.h"
#include "base/Settings.h"
#include "site/Site.h"
#include "skills/SkillFinder.h"
#include "support/MainLoop.h"
#include "webkit/MainLoopScheduler.h"
#include "webkit/WebContext.h"

namespace ostrel {
namespace {

using namespace std::chrono_literals;

// The application and its caller live in the same process, on two separate bus connections. Calls
// are therefore sent asynchronously and waited for by turning the main loop, since a blocking call
// would stop the loop that has to answer it. A test goes through launch(), then send() and wait(),
// and reads the reply with idsOf() or metas(). The demo, its request counts and its held searches
// are shared by the tests, so counts are compared with an earlier reading and held searches are
// released again.
constexpr const char* interfaceName = "org.gnome.Shell.SearchProvider2";

// One reply of a call made from a connection of its own, as the Shell's would be.
struct Call {
    // Set last in the callback, after the reply or the error, so whoever sees it true can read
    // both.
    bool done = false;
    GVariant* reply = nullptr; // owned
    std::string error;
    // Frees the one reference to the reply. A Call is passed around by shared_ptr, because a plain
    // copy would release the same reply twice.
    ~Call() {
        if (reply != nullptr) {
            g_variant_unref(reply);
        }
    }
};

// One entry of a GetResultMetas reply. A key that is missing, or has another type, leaves its text
// empty.
struct Meta {
    std::string id;
    std::string name;
    std::string description;
    // True only if the serialized icon can be turned back into a GIcon; the key's presence is not
    // enough.
    bool icon = false;
};

class SearchProvider : public test::DemoSuite {
protected:
    static void SetUpTestSuite() { startDemo("ostrel-search-provider-XXXXXX"); }
    static void TearDownTestSuite() { stopDemo(); }

    // Windows are closed and the registry emptied while the application still exists, and the
    // caller's connection goes last. A test skipped for want of a display has launched nothing,
    // hence the two checks.
    void TearDown() override {
        if (app_) {
            const auto sessions = app_->sessions(); // a copy: closing changes the registry
            for (const auto& [number, open] : sessions) {
                app_->closeWindow(number);
            }
            test::iterateUntil([&] { return app_->sessions().empty(); }, 30s);
            app_.reset();
        }
        if (caller_) {
            // Closing is right only because this connection is private; the bus connection GLib
            // shares within a process must not be closed by one user.
            g_dbus_connection_close_sync(caller_, nullptr, nullptr);
            g_object_unref(caller_);
        }
    }

    // The application on the session bus under a name no other test process uses.
    void launch(std::chrono::milliseconds deadline = ShellSearch::defaultDeadline) {
        // Process id and counter make the name unique: the second launch in process 4321 ends in
        // "p4321n2". The letter in front matters, because an element of a bus name may not start
        // with a digit.
        static int launched = 0;
        name_ = "com.vemo.Ostrel.SearchTests.p" + std::to_string(getpid()) + "n" + std::to_string(++launched);
        OstrelApp::Options options = windowOptions(name_);
        options.searchDeadline = deadline;
        app_ = std::make_unique<OstrelApp>(Site::online(), std::make_shared<WebContext>(Settings::current()),
                                           std::move(options));
        ASSERT_TRUE(app_->start());
        // GApplication has an object path only once it is registered, so this comes after start().
        // The path follows the name, dots turned into slashes:
        // "com.vemo.Ostrel.SearchTests.p4321n2" gives "/com/vemo/Ostrel/SearchTests/p4321n2", to
        // which the provider's part is added.
        path_ = std::string(g_application_get_dbus_object_path(G_APPLICATION(app_->application()))) +
                "/SearchProvider";
        g_autofree char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        ASSERT_NE(address, nullptr);
        // Opened by address because g_bus_get_sync would return the process's shared connection.
        // The message bus flag makes GLib register with the bus, which gives the caller a unique
        // name of its own.
        caller_ = g_dbus_connection_new_for_address_sync(
            address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        ASSERT_NE(caller_, nullptr);
    }

    // Sends `method` and answers its call, to be waited for with wait().
    std::shared_ptr<Call> send(const char* method, GVariant* parameters, const char* replyType) {
        auto call = std::make_shared<Call>();
        // A second owner for the callback. If the test returns before the reply arrives, the
        // callback still has a live Call to write to.
        auto* kept = new std::shared_ptr<Call>(call);
        // Takes over the floating parameters. Without auto-start an unowned name gives an error at
        // once, and a reply of a type other than `replyType` is reported as an error too.
        g_dbus_connection_call(
            caller_, name_.c_str(), path_.c_str(), interfaceName, method, parameters,
            G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NO_AUTO_START, 60000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                // Takes the heap-allocated owner back, so it is deleted when the callback ends,
                // with a reply or with an error.
                std::unique_ptr<std::shared_ptr<Call>> call(static_cast<std::shared_ptr<Call>*>(data));
                GError* error = nullptr;
                (*call)->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                if (error != nullptr) {
                    (*call)->error = error->message;
                    g_error_free(error);
                }
                (*call)->done = true;
            },
            kept);
        return call;
    }
    static bool wait(const std::shared_ptr<Call>& call) {
        // Longer than the 60 seconds the call itself may take, so a call that times out ends as an
        // error in the Call and not as a failed wait.
        return test::iterateUntil([&] { return call->done; }, 90s);
    }

    // The result is floating and is consumed by the "@as" in the callers' g_variant_new. Naming
    // the type up front lets an empty list build a valid empty array.
    static GVariant* strings(const std::vector<std::string>& items) {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
        for (const auto& item : items) {
            g_variant_builder_add(&builder, "s", item.c_str());
        }
        return g_variant_builder_end(&builder);
    }
    static std::vector<std::string> idsOf(const Call& call) {
        std::vector<std::string> ids;
        // A failed call looks like an empty result here, so callers check `error` as well.
        if (call.reply == nullptr) {
            return ids;
        }
        // The reply is a tuple, "(as)", and the list is its first child.
        g_autoptr(GVariant) list = g_variant_get_child_value(call.reply, 0);
        GVariantIter iter;
        g_variant_iter_init(&iter, list);
        const char* id = nullptr;
        // "&s" borrows the text from the list, so it is copied before the list is released.
        while (g_variant_iter_next(&iter, "&s", &id)) {
            ids.emplace_back(id);
        }
        return ids;
    }

    // Empty optional for a call that failed or got no answer, empty vector for a proper answer
    // without results. The unreachable site test depends on the difference.
    std::optional<std::vector<std::string>> initial(const std::vector<std::string>& terms) {
        auto call = send("GetInitialResultSet", g_variant_new("(@as)", strings(terms)), "(as)");
        EXPECT_TRUE(wait(call));
        EXPECT_EQ(call->error, "");
        if (!call->error.empty() || !call->done) {
            return std::nullopt;
        }
        return idsOf(*call);
    }
    // Makes a bus call of its own and waits for it. The entries come back in the order of the
    // reply, and an error is recorded as a test failure.
    std::vector<Meta> metas(const std::vector<std::string>& ids) {
        auto call = send("GetResultMetas", g_variant_new("(@as)", strings(ids)), "(aa{sv})");
        EXPECT_TRUE(wait(call));
        EXPECT_EQ(call->error, "");
        std::vector<Meta> out;
        if (call->reply == nullptr) {
            return out;
        }
        g_autoptr(GVariant) list = g_variant_get_child_value(call->reply, 0);
        for (gsize i = 0; i < g_variant_n_children(list); ++i) {
            g_autoptr(GVariant) entry = g_variant_get_child_value(list, i);
            GVariantDict dict;
            g_variant_dict_init(&dict, entry);
            Meta meta;
            const char* text = nullptr;
            if (g_variant_dict_lookup(&dict, "id", "&s", &text)) {
                meta.id = text;
            }
            if (g_variant_dict_lookup(&dict, "name", "&s", &text)) {
                meta.name = text;
            }
            if (g_variant_dict_lookup(&dict, "description", "&s", &text)) {
                meta.description = text;
            }
            // Looked up without a fixed type, because a serialized icon can be a plain string or a
            // tuple.
            g_autoptr(GVariant) icon = g_variant_dict_lookup_value(&dict, "icon", nullptr);
            if (icon != nullptr) {
                g_autoptr(GIcon) parsed = g_icon_deserialize(icon);
                meta.icon = parsed != nullptr;
            }
            g_variant_dict_clear(&dict);
            out.push_back(meta);
        }
        return out;
    }
    // Result ids are opaque to the tests, so a result is found by the name shown for it, compared
    // whole. Costs one GetResultMetas call.
    std::optional<std::string> idOf(const std::vector<std::string>& ids, const std::string& title) {
        for (const auto& meta : metas(ids)) {
            if (meta.name == title) {
                return meta.id;
            }
        }
        return std::nullopt;
    }
    // Needs a running demo. The count takes in what earlier tests asked, so only the difference
    // between two readings says something.
    int searches() const { return demo()->site().requests("/api/community/resources"); }

    std::unique_ptr<OstrelApp> app_;
    std::string name_;
    std::string path_;
    GDBusConnection* caller_ = nullptr; // owned
};

constexpr const char* minutesTitle = "meeting-minutes · 整理会议纪要";
constexpr const char* bilingualTitle = "bilingual-minutes · 中英双语会议纪要";

TEST_F(SearchProvider, InitialResultsForMeetingMinutesNameTheSkillWithItsRepositoryAndTheIcon) {
    launch();
    const auto ids = initial({"会议纪要"});
    ASSERT_TRUE(ids);
    // The provider answers with nothing once its deadline has passed, so a slow machine can fail
    // here without an error in the call.
    ASSERT_FALSE(ids->empty()) << "the answer came before the catalogue's (a machine too busy?)";
    EXPECT_LE(ids->size(), 8u);
    const auto shown = metas(*ids);
    // Each id asked for must come back with an entry.
    ASSERT_EQ(shown.size(), ids->size());
    bool minutes = false;
    for (const auto& meta : shown) {
        EXPECT_TRUE(meta.icon) << meta.name;
        if (meta.name == minutesTitle) {
            minutes = true;
            EXPECT_EQ(meta.description, "Skill · 仓库 ostrel-demo/meeting-kit");
        }
        EXPECT_TRUE(meta.description == "Prompt" || meta.description.starts_with("Skill"))
            << meta.description;
    }
    EXPECT_TRUE(minutes);
}

TEST_F(SearchProvider, ASubsearchThatAddsAWordNarrowsTheResultsWithoutAskingTheSite) {
    launch();
    const auto ids = initial({"会议纪要"});
    ASSERT_TRUE(ids);
    ASSERT_TRUE(idOf(*ids, bilingualTitle));
    // Read after the first search and its metas, so that only the subsearch and the metas call
    // after it can raise the count.
    const int before = searches();
    auto call = send("GetSubsearchResultSet",
                     g_variant_new("(@as@as)", strings(*ids), strings({"会议纪要", "双语"})), "(as)");
    ASSERT_TRUE(wait(call));
    EXPECT_EQ(call->error, "");
    std::vector<std::string> titles;
    for (const auto& meta : metas(idsOf(*call))) {
        titles.push_back(meta.name);
    }
    EXPECT_EQ(titles, std::vector<std::string>{bilingualTitle});
    // Compared after the titles were fetched, which shows that neither call went to the site.
    EXPECT_EQ(searches(), before);
}

TEST_F(SearchProvider, AHeldCatalogueGetsAnEmptyAnswerAtTheProvidersDeadlineInsteadOfAHang) {
    launch();
    // The hold is set before the call, or the site could answer first.
    demo()->catalog().holdSearches("周报");
    auto call = send("GetInitialResultSet", g_variant_new("(@as)", strings({"周报"})), "(as)");
    // Answered while the site still holds every search for the words.
    ASSERT_TRUE(wait(call));
    // Released only after the reply is in, which proves that the answer didn't depend on the site.
    demo()->catalog().release();
    EXPECT_EQ(call->error, "");
    EXPECT_TRUE(idsOf(*call).empty());
}

TEST_F(SearchProvider, ANewerCallAnswersAnOlderSlowOneWithNothing) {
    // A deadline far beyond the call's time-out: only the newer call can end the older one in time.
    launch(std::chrono::minutes(10));
    demo()->catalog().holdSearches("周报");
    auto older = send("GetInitialResultSet", g_variant_new("(@as)", strings({"周报"})), "(as)");
    // The older search must have reached the site before the newer call is sent; otherwise the
    // test wouldn't show a search under way being cut short.
    ASSERT_TRUE(test::iterateUntil([&] { return demo()->catalog().held() > 0; }, 60s));
    // Other words than the held ones, so the site answers this call while the older one is still
    // held.
    auto newer = send("GetInitialResultSet", g_variant_new("(@as)", strings({"会议纪要"})), "(as)");
    ASSERT_TRUE(wait(older));
    EXPECT_EQ(older->error, "");
    EXPECT_TRUE(idsOf(*older).empty());
    EXPECT_GT(demo()->catalog().held(), 0); // the site never answered it
    ASSERT_TRUE(wait(newer));
    demo()->catalog().release();
    EXPECT_EQ(newer->error, "");
    EXPECT_TRUE(idOf(idsOf(*newer), minutesTitle));
}

TEST_F(SearchProvider, ActivatingAResultOpensTheFinderOnThatSkillAndFetchesItsGuide) {
    if (!gtk_init_check()) {
        GTEST_SKIP() << "no display";
    }
    launch();
    const auto ids = initial({"会议纪要"});
    ASSERT_TRUE(ids);
    const auto id = idOf(*ids, minutesTitle);
    ASSERT_TRUE(id);
    const std::string guide = "/api/community/resources/meeting-minutes/skill-guide";
    // Earlier use of the shared demo may have fetched this guide already, so only a rise above
    // this count is evidence.
    const int before = demo()->site().requests(guide);
    auto call =
        send("ActivateResult", g_variant_new("(s@asu)", id->c_str(), strings({"会议纪要"}), 0u), "()");
    ASSERT_TRUE(wait(call));
    EXPECT_EQ(call->error, "");
    // The launch opened no window, so the one session that appears comes from the call.
    ASSERT_TRUE(test::iterateUntil([&] { return app_->sessions().size() == 1; }, 60s));
    auto session = app_->sessions().begin()->second;
    EXPECT_EQ(session->panel(), Panel::skills);
    SkillFinder* finder = session->skillFinder();
    ASSERT_NE(finder, nullptr);
    EXPECT_EQ(*finder->selected(), std::optional<std::string>("meeting-minutes"));
    EXPECT_TRUE(test::iterateUntil([&] { return demo()->site().requests(guide) > before; }, 60s));
    // Ends on an error as well, so that the line below can report its message.
    EXPECT_TRUE(test::iterateUntil(
        [&] { return finder->guide()->has_value() || finder->error()->has_value(); }, 60s));
    EXPECT_FALSE(finder->error()->has_value()) << finder->error()->value_or("");

    // An id this process never gave out brings the same window forward and changes nothing in it.
    auto unknown =
        send("ActivateResult", g_variant_new("(s@asu)", "meeting-minutes", strings({"会议纪要"}), 0u), "()");
    ASSERT_TRUE(wait(unknown));
    EXPECT_EQ(unknown->error, "");
    // Still one session: the unknown id opened no second window.
    EXPECT_EQ(app_->sessions().size(), 1u);
    EXPECT_EQ(*finder->selected(), std::optional<std::string>("meeting-minutes"));
}

TEST_F(SearchProvider, LaunchSearchOpensTheSitesSearchPageForTheWords) {
    if (!gtk_init_check()) {
        GTEST_SKIP() << "no display";
    }
    launch();
    auto call = send("LaunchSearch", g_variant_new("(@asu)", strings({"会议", "纪要"}), 0u), "()");
    ASSERT_TRUE(wait(call));
    EXPECT_EQ(call->error, "");
    ASSERT_TRUE(test::iterateUntil([&] { return app_->sessions().size() == 1; }, 60s));
    auto session = app_->sessions().begin()->second;
    ASSERT_TRUE(test::iterateUntil([&] { return session->ready() && !session->loading(); }, 60s));
    ASSERT_TRUE(session->url());
    // The two words reach the page as one query, joined by a single space before encoding.
    EXPECT_EQ(session->url()->str(),
              demo()->origin() + "/community/search?q=" + Url::percentEncoded("会议 纪要"));
}

// Last: it stops the site.
TEST_F(SearchProvider, AnUnreachableSiteGivesNothingAndNoError) {
    launch();
    // Destroys the demo, so nothing below may use demo() or searches(). The reset in stopDemo()
    // then finds an empty pointer and does nothing.
    demo().reset();
    // The first words had results in the tests above, so an empty answer to them comes from the
    // site being gone and not from a lack of matches.
    for (const auto& terms : {std::vector<std::string>{"会议纪要"}, std::vector<std::string>{"周报"}}) {
        const auto ids = initial(terms);
        ASSERT_TRUE(ids);
        EXPECT_TRUE(ids->empty());
    }
    auto sub = send("GetSubsearchResultSet",
                    g_variant_new("(@as@as)", strings({}), strings({"周报", "整理"})), "(as)");
    ASSERT_TRUE(wait(sub));
    EXPECT_EQ(sub->error, "");
    EXPECT_TRUE(idsOf(*sub).empty());
    // An id the provider doesn't know gives an empty list, not an error; metas() itself checks
    // that the error is empty.
    EXPECT_TRUE(metas({"made-up"}).empty());
}

} // namespace
} // namespace ostrel
