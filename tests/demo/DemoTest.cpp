// The community demo as a newcomer meets it: the demo's site, catalogue and fake GitHub started as
// scripts/run starts them, ostrel-skill installing a demo Skill, and a real window on a demo page whose
// skill finder finds the catalogue's results for "会议纪要".
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "Demo.h"
#include "DemoSuite.h"
#include "Program.h"
#include "app/OstrelApp.h"
#include "base/MainThread.h"
#include "base/Settings.h"
#include "site/Site.h"
#include "skills/SkillFinder.h"
#include "support/MainLoop.h"
#include "support/Subprocess.h"
#include "webkit/MainLoopScheduler.h"
#include "webkit/WebContext.h"

namespace ostrel {
namespace {

using namespace std::chrono_literals;

// Two tests share one demo that is started once for the suite. The first installs a Skill with the
// command line and compares the result with git in both directions, the bytes of each file and the
// full set of names. The second opens a window, then drives a SkillFinder of its own beside it.
// Its answers arrive only while the main loop turns, so an asynchronous step is followed by
// until() before its result is read.
constexpr const char* meetingKit = "ostrel-demo/meeting-kit";

// A file that can't be opened reads as an empty string, not as an error. A missing file that
// should be empty therefore passes the byte comparison, and the comparison of name sets at the end
// of the install test is what catches it.
std::string contentOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Needs at least one argument, since the first names the failure. A non-zero exit is recorded
// without ending the test, and the output so far is still returned.
std::string git(const std::filesystem::path& folder, const std::vector<std::string>& arguments) {
    // Git by default prints non-ASCII path names quoted and with octal escapes. Turned off, a
    // listed name can go straight into `commit:path` and into a file path.
    std::vector<std::string> command = {"git", "-c", "core.quotePath=false"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::string output;
    EXPECT_EQ(test::run(command, output, folder), 0) << arguments.front();
    return output;
}

// Runs the main loop until `done` holds or `limit` passes.
bool until(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
    return test::iterateUntil(done, limit);
}

// Results of the finder's workers come back through the GLib main loop, as in the application.
class GLibMainThread final : public MainThread {
public:
    void post(std::function<void()> work) override {
        // The callable moves to the heap because it must outlive this call. GLib runs the last
        // lambda when the source goes, so the callable is deleted even if it was not run. Default
        // priority keeps it from waiting behind other default-priority sources, as an idle
        // priority would.
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) {
                (*static_cast<std::function<void()>*>(data))();
                // One run per post: returning G_SOURCE_CONTINUE would repeat the work on each turn
                // of the loop.
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(work)),
            [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }
};

class Demo : public test::DemoSuite {
protected:
    static void SetUpTestSuite() { startDemo("ostrel-demo-test-XXXXXX"); }
    static void TearDownTestSuite() { stopDemo(); }
};

TEST_F(Demo, OstrelSkillInstallsADemoSkillByteForByteAsItsRepositoryHoldsItAtThePinnedCommit) {
    const auto found = test::runSkill({"search", "--json", "会议纪要"});
    ASSERT_EQ(found.status, 0) << found.err;
    // A set, because this test leaves the order of the results open; the window test below
    // compares them in order.
    std::set<std::string> ids;
    for (const auto& match : nlohmann::json::parse(found.out)) {
        ids.insert(match["id"]);
    }
    EXPECT_EQ(ids, (std::set<std::string>{"meeting-minutes", "bilingual-minutes"}));

    const auto skills = folder() / "installed" / "skills";
    std::filesystem::create_directories(skills);
    const auto installed =
        test::runSkill({"install", "--host", "generic", "--dir", skills.string(), "meeting-minutes"});
    ASSERT_EQ(installed.status, 0) << installed.err;

    const auto repository = demo()->repositoryFolder(meetingKit);
    const auto commit = demo()->pinnedCommit(meetingKit);
    // The guide must name the same commit that the blobs below are read from, or the comparison
    // would be against the wrong version.
    EXPECT_EQ(demo()->catalog().guide(*demo()->catalog().entry("meeting-minutes"))["source"]["commit"],
              commit);
    const std::string prefix = "skills/meeting-minutes/";
    std::set<std::string> expected;
    // With -r git lists files inside sub-folders instead of the folders themselves, as paths from
    // the repository's root.
    std::stringstream names(git(repository, {"ls-tree", "-r", "--name-only", commit, prefix}));
    for (std::string name; std::getline(names, name);) {
        // The prefix has 23 characters, so "skills/meeting-minutes/templates/minutes.md" becomes
        // "templates/minutes.md", the path inside the installed folder.
        expected.insert(name.substr(prefix.size()));
        const auto bytes = git(repository, {"cat-file", "blob", commit + ":" + name});
        EXPECT_EQ(contentOf(skills / "meeting-minutes" / name.substr(prefix.size())), bytes) << name;
    }
    // Also guards the loop above: had git listed nothing, it would have compared nothing.
    EXPECT_TRUE(expected.contains("templates/minutes.md")); // the Skill has sub-folders
    std::set<std::string> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(skills / "meeting-minutes")) {
        if (entry.is_regular_file()) {
            written.insert(std::filesystem::relative(entry.path(), skills / "meeting-minutes").string());
        }
    }
    // Equality catches a file that was left out as well as one the repository doesn't hold.
    EXPECT_EQ(written, expected);
}

TEST_F(Demo, AWindowOnADemoPageFindsTheCataloguesResultsForMeetingMinutes) {
    if (!gtk_init_check()) {
        GTEST_SKIP() << "no display";
    }
    OstrelApp::Options options = windowOptions("com.vemo.Ostrel.DemoTests");
    options.unique = false;
    OstrelApp app(Site::online(), std::make_shared<WebContext>(Settings::current()), std::move(options));
    ASSERT_TRUE(app.start());

    auto session = app.openWindow(Site::online().url("/community/skills/meeting-minutes?versionId=v3"));
    ASSERT_TRUE(session);
    ASSERT_TRUE(until([&] { return session->ready() && !session->loading(); }));
    // The resource page shows its install guide and the "找 Skill" link.
    std::optional<bool> shown;
    // Kept apart from `shown`, which may stay empty after the script has answered; the wait ends
    // on the answer, whatever it holds.
    bool answered = false;
    session->web().run("return document.title.includes('会议纪要') && "
                       "document.querySelector('#install-guide') !== null && "
                       "document.querySelector('a.find-skill').textContent === '找 Skill' && "
                       "document.querySelector('a.find-skill').dataset.vemoResource === 'meeting-minutes';",
                       {}, WebEngine::World::page, [&](std::optional<bool> value) {
                           shown = value;
                           answered = true;
                       });
    ASSERT_TRUE(until([&] { return answered; }));
    EXPECT_EQ(shown, true);

    // Declared before the finder that is built on it, so it is destroyed after it.
    GLibMainThread mainThread;
    SkillFinder finder(mainThread);
    finder.setQuery("会议纪要");
    finder.search();
    // Stopping on an error too lets the next line report its message instead of running out the 30
    // seconds.
    ASSERT_TRUE(until([&] { return !finder.matches()->empty() || finder.error()->has_value(); }));
    ASSERT_FALSE(finder.error()->has_value()) << **finder.error();
    std::vector<std::string> names;
    for (const auto& match : *finder.matches()) {
        names.push_back(match.name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"meeting-minutes", "bilingual-minutes"}));

    // The attention guide's warnings reach the finder with its verified files.
    finder.prepare("downloads-tidy", "v1");
    ASSERT_TRUE(until([&] { return finder.package()->has_value() || finder.error()->has_value(); }));
    ASSERT_FALSE(finder.error()->has_value()) << **finder.error();
    // The wait above ends on the package, so the guide is checked by itself before it is
    // dereferenced.
    ASSERT_TRUE(finder.guide()->has_value());
    EXPECT_EQ(
        (*finder.guide())->warnings(),
        (std::vector<std::string>{"会运行随附的 Shell 脚本 scripts/tidy.sh", "会移动下载文件夹中的文件"}));
    closeWindows(app);
}

} // namespace
} // namespace ostrel
