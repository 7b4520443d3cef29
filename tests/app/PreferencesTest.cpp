/*
 * Exercises `Preferences` against a real file in a temporary configuration folder. A test fills
 * the file with `store` or assigns values through an object from `open`, then checks the outcome
 * with `stored` or with a fresh object, which has to read the file. Themes applied through these
 * objects are collected in `applied_`. One test drives the real toolkit instead, in a child
 * process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <adwaita.h>
#include <unistd.h>

#include "app/Preferences.h"
#include "base/Settings.h"
#include "support/TemporaryFolder.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// A private configuration folder: XDG_CONFIG_HOME points at it for the test's lifetime.
class PreferencesTest : public ::testing::Test {
protected:
    // The old value is copied into a string because setenv may invalidate the pointer getenv
    // returned. The path is asked for only after the variable is set, since it is derived from it.
    void SetUp() override {
        folder_ = folder.path();
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
            oldConfigHome_ = old;
        }
        setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
        path_ = Preferences::defaultPath();
    }

    // A variable that was not set before is removed again rather than left empty, so later tests
    // in this process see the environment as it was.
    void TearDown() override {
        if (oldConfigHome_) {
            setenv("XDG_CONFIG_HOME", oldConfigHome_->c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
    }

    // Replaces the whole file. The folder is created first because an ofstream creates no folders,
    // and the temporary stream closes at the end of the statement, so the text is on file before
    // the next `open`.
    void store(const std::string& text) {
        fs::create_directories(fs::path(path_).parent_path());
        std::ofstream(path_, std::ios::binary) << text;
    }

    // Gives the bytes without newline translation; a file that is missing reads as an empty
    // string.
    std::string stored() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Preferences that record the themes they apply instead of touching the toolkit.
    std::unique_ptr<Preferences> open() {
        // The callback holds `this`, so the object must not outlive the fixture. The theme arrives
        // as a view and is copied into a string to remain valid after the call.
        return std::make_unique<Preferences>(
            path_, [this](std::string_view theme) { applied_.emplace_back(theme); });
    }

    const test::TemporaryFolder folder{"ostrel-preferences"};
    fs::path folder_;
    std::string path_;
    // Without a value, XDG_CONFIG_HOME was not set when the test began.
    std::optional<std::string> oldConfigHome_;
    // Themes in the order they were applied, repeats included.
    std::vector<std::string> applied_;
};

TEST_F(PreferencesTest, LivesInTheApplicationsConfigurationFolder) {
    EXPECT_EQ(path_, (folder_ / Settings::current().appId / "preferences.ini").string());
    // The XDG rules allow only absolute paths here, so a relative one is ignored and the path
    // falls back to .config in the home folder. TearDown puts the variable right again.
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(
        Preferences::defaultPath(),
        (fs::path(g_get_home_dir()) / ".config" / Settings::current().appId / "preferences.ini").string());
}

TEST_F(PreferencesTest, UsesTheDefaultsWhenNothingIsStored) {
    auto preferences = open();
    EXPECT_EQ(preferences->theme(), "system");
    EXPECT_EQ(preferences->density(), "normal");
    EXPECT_EQ(preferences->startPage(), "/community/discover");
    EXPECT_TRUE(preferences->sidebar());
    EXPECT_EQ(preferences->paneWidth(), 210);
    // Reading stores nothing.
    EXPECT_FALSE(fs::exists(path_));
    // The single entry afterwards also shows that opening alone applied nothing.
    preferences->applyAppearance();
    EXPECT_EQ(applied_, std::vector<std::string>{"system"});
}

TEST_F(PreferencesTest, TheSkillNoticeIsOnUntilTurnedOffAndTheLastCheckIsKeptToTheSecond) {
    EXPECT_TRUE(open()->skillNotices());
    EXPECT_EQ(open()->skillsCheckedAt(), std::nullopt);
    // A file and the two values it must give. A negative time such as -5 is a number like any
    // other and is kept; an empty one counts as no check.
    const struct {
        const char* file;
        bool notices;
        std::optional<std::int64_t> checked;
    } cases[] = {
        {"[Preferences]\nskillUpdateNotices=false\nskillUpdatesCheckedAt=1800000000\n", false, 1800000000},
        {"[Preferences]\nskillUpdateNotices=true\nskillUpdatesCheckedAt=-5\n", true, -5},
        // What is no Boolean leaves the notice on; what is no number is no check.
        {"[Preferences]\nskillUpdateNotices=off\nskillUpdatesCheckedAt=yesterday\n", true, std::nullopt},
        {"[Preferences]\nskillUpdatesCheckedAt=\n", true, std::nullopt},
    };
    for (const auto& each : cases) {
        store(each.file);
        auto preferences = open();
        EXPECT_EQ(preferences->skillNotices(), each.notices) << each.file;
        EXPECT_EQ(preferences->skillsCheckedAt(), each.checked) << each.file;
    }
    // This object starts from the last stored case, whose empty time is no check, so both values
    // read back below come from the setters. The time ends in 1 so that any rounding would show.
    auto preferences = open();
    preferences->setSkillNotices(false);
    preferences->setSkillsCheckedAt(1'900'000'001);
    EXPECT_FALSE(open()->skillNotices());
    EXPECT_EQ(open()->skillsCheckedAt(), 1'900'000'001);
}

TEST_F(PreferencesTest, ReadsWhatIsStoredAndIgnoresWhatIsNotItsForm) {
    // A file and the five values it must give. Keys fall back one by one: a bad or absent key
    // takes its own default and leaves the others alone.
    struct Case {
        const char* file;
        std::string theme, density, startPage;
        bool sidebar;
        double paneWidth;
    };
    // An absent key and an empty one differ for strings: "density=" gives an empty density, while
    // a file without that key gives "normal". For the sidebar an empty value is no Boolean, so it
    // stays shown.
    const Case cases[] = {
        {"[Preferences]\nappearance=dark\ndensity=compact\nstartPage=/community/messages\nsidebar=false\n"
         "vemoPaneWidth=260.5\n",
         "dark", "compact", "/community/messages", false, 260.5},
        {"[Preferences]\ndensity=\n", "system", "", "/community/discover", true, 210},
        {"[Preferences]\nsidebar=true\n", "system", "normal", "/community/discover", true, 210},
        {"[Preferences]\nsidebar=0\n", "system", "normal", "/community/discover", false, 210},
        // A sidebar value that is no Boolean reads as shown.
        {"[Preferences]\nsidebar=hidden\n", "system", "normal", "/community/discover", true, 210},
        {"[Preferences]\nsidebar=\"false\"\n", "system", "normal", "/community/discover", true, 210},
        {"[Preferences]\nsidebar=\n", "system", "normal", "/community/discover", true, 210},
        {"[Preferences]\nsidebar=no\n", "system", "normal", "/community/discover", true, 210},
        // Strings are not validated.
        {"[Preferences]\nappearance=sepia\nstartPage=/pricing\n", "sepia", "normal", "/pricing", true, 210},
        // The theme is stored under "appearance", never "theme".
        {"[Preferences]\ntheme=dark\n", "system", "normal", "/community/discover", true, 210},
        // Bytes that are not UTF-8 are no string.
        {"[Preferences]\nappearance=\xff\xfe\n", "system", "normal", "/community/discover", true, 210},
        {"[Preferences]\nvemoPaneWidth=wide\n", "system", "normal", "/community/discover", true, 210},
        {"[Preferences]\nvemoPaneWidth=nan\n", "system", "normal", "/community/discover", true, 210},
        {"[Other]\nappearance=dark\n", "system", "normal", "/community/discover", true, 210},
        {"not a key file at all\n", "system", "normal", "/community/discover", true, 210},
        {"", "system", "normal", "/community/discover", true, 210},
    };
    for (const auto& c : cases) {
        store(c.file);
        auto preferences = open();
        EXPECT_EQ(preferences->theme(), c.theme) << c.file;
        EXPECT_EQ(preferences->density(), c.density) << c.file;
        EXPECT_EQ(preferences->startPage(), c.startPage) << c.file;
        EXPECT_EQ(preferences->sidebar(), c.sidebar) << c.file;
        EXPECT_EQ(preferences->paneWidth(), c.paneWidth) << c.file;
    }
}

TEST_F(PreferencesTest, WritesEveryAssignmentAtOnce) {
    {
        // While this object stays open, a second one reads the file after each setter, so a write
        // put off until destruction would be noticed.
        auto preferences = open();
        preferences->setTheme("dark");
        EXPECT_EQ(open()->theme(), "dark");
        preferences->setDensity("");
        EXPECT_EQ(open()->density(), "");
        preferences->setStartPage("/");
        EXPECT_EQ(open()->startPage(), "/");
        preferences->setSidebar(false);
        EXPECT_FALSE(open()->sidebar());
        preferences->setPaneWidth(288);
        EXPECT_EQ(open()->paneWidth(), 288);
    }
    // The keys stand in the order they were assigned, and the whole number 288 is written without
    // decimals.
    EXPECT_EQ(stored(),
              "[Preferences]\nappearance=dark\ndensity=\nstartPage=/\nsidebar=false\nvemoPaneWidth=288\n");

    // An unchanged value is written again.
    fs::remove(path_);
    // The new object finds no file, so the result holds just the key assigned here; the defaults
    // of the other keys are not written out.
    open()->setSidebar(false);
    EXPECT_EQ(stored(), "[Preferences]\nsidebar=false\n");

    // Nothing but the file itself is left in the folder: the write goes through a renamed temporary file.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(fs::path(path_).parent_path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
}

// Setting one key replaces its value in place, here light by dark. The comment, the unknown key
// `future` and the group [Window] survive; rewriting only adds a blank line after the leading
// comment.
TEST_F(PreferencesTest, KeepsWhatElseTheFileHolds) {
    store("# written by hand\n[Preferences]\nappearance=light\nfuture=1\n\n[Window]\nmaximized=true\n");
    open()->setTheme("dark");
    EXPECT_EQ(stored(),
              "# written by hand\n\n[Preferences]\nappearance=dark\nfuture=1\n\n[Window]\nmaximized=true\n");
}

TEST_F(PreferencesTest, StoresTextThatLooksLikeSyntax) {
    auto preferences = open();
    // Written unescaped, the line breaks would start a new group with a line of its own setting
    // the theme to dark, and the leading blank could be lost. The theme still reading "system"
    // below shows that the text stayed one value.
    preferences->setStartPage(" /community/library?type=skill#x\n[Preferences]\nappearance=dark");
    preferences->setDensity("  ");
    auto reread = open();
    EXPECT_EQ(reread->startPage(), " /community/library?type=skill#x\n[Preferences]\nappearance=dark");
    EXPECT_EQ(reread->density(), "  ");
    EXPECT_EQ(reread->theme(), "system");
}

// Pins the order within one assignment: observers first, then the write, then, for theme and
// density alone, the notice to windows. Assigning the value already held goes through the same
// steps.
TEST_F(PreferencesTest, ThemeAndDensityApplyTheAppearanceAndTellEveryWindow) {
    // `key` is what observers must be told, and `posted` says whether the assignment also applies
    // the appearance and sends the desktop notice.
    struct Case {
        const char* name;
        std::function<void(Preferences&)> assign;
        Preferences::Key key;
        bool posted;
    };
    const Case cases[] = {
        {"theme", [](Preferences& p) { p.setTheme("dark"); }, Preferences::Key::theme, true},
        {"theme unchanged", [](Preferences& p) { p.setTheme("system"); }, Preferences::Key::theme, true},
        {"density", [](Preferences& p) { p.setDensity(""); }, Preferences::Key::density, true},
        {"density unchanged", [](Preferences& p) { p.setDensity("normal"); }, Preferences::Key::density,
         true},
        {"start page", [](Preferences& p) { p.setStartPage("/"); }, Preferences::Key::startPage, false},
        {"sidebar", [](Preferences& p) { p.setSidebar(false); }, Preferences::Key::sidebar, false},
        {"pane width", [](Preferences& p) { p.setPaneWidth(300); }, Preferences::Key::paneWidth, false},
        {"skill notices", [](Preferences& p) { p.setSkillNotices(false); }, Preferences::Key::skillNotices,
         false},
        {"skills checked", [](Preferences& p) { p.setSkillsCheckedAt(1); }, Preferences::Key::skillsCheckedAt,
         false},
    };
    for (const auto& c : cases) {
        // With the file gone, its existence inside the callbacks tells whether the write has
        // happened yet.
        fs::remove(path_);
        applied_.clear();
        auto preferences = open();
        // Declared before the two subscriptions, whose callbacks refer to it, so it is destroyed
        // after them.
        std::vector<std::string> events;
        auto observation = preferences->observe([&](Preferences::Key key) {
            events.push_back(key == c.key ? "assigned" : "other");
            // Observers are told at the assignment, before the value is written.
            EXPECT_FALSE(fs::exists(path_)) << c.name;
        });
        auto listening = Preferences::observeDesktopPreferences([&] {
            events.push_back("posted:" + preferences->theme() + "/" + preferences->density());
            // Windows read the stored value when they are told.
            EXPECT_TRUE(fs::exists(path_)) << c.name;
        });
        c.assign(*preferences);
        // For the first case the events are "assigned" and then "posted:dark/normal"; for the
        // empty density the second is "posted:system/".
        std::vector<std::string> expected{"assigned"};
        if (c.posted) {
            expected.push_back("posted:" + preferences->theme() + "/" + preferences->density());
        }
        EXPECT_EQ(events, expected) << c.name;
        // A density change applies the theme as well, so that case records "system" although the
        // theme did not change.
        EXPECT_EQ(applied_,
                  c.posted ? std::vector<std::string>{preferences->theme()} : std::vector<std::string>{})
            << c.name;
    }
}

// The density change calls the first observer, which ends the second before its turn, and posts
// one notice. The theme change comes after `listening` has ended, so it raises only `first`, to 2.
// The sidebar change finds no observer left.
TEST_F(PreferencesTest, ObservationEndsWithItsSubscription) {
    auto preferences = open();
    int first = 0, second = 0, posted = 0;
    // Declared ahead of `one` because that observer's callback resets it; it is filled in further
    // down, before anything is assigned.
    Preferences::Subscription later;
    auto one = preferences->observe([&](Preferences::Key) {
        ++first;
        // An observer may end another one while it is told; the ended one is not called again.
        later.reset();
    });
    later = preferences->observe([&](Preferences::Key) { ++second; });
    {
        auto listening = Preferences::observeDesktopPreferences([&] { ++posted; });
        preferences->setDensity("compact");
    }
    preferences->setTheme("dark");
    one.reset();
    preferences->setSidebar(true);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(posted, 1);
}

TEST_F(PreferencesTest, OutlivesAnObserverAndIsOutlivedByASubscription) {
    Preferences::Subscription left;
    {
        auto preferences = open();
        left = preferences->observe([](Preferences::Key) {});
    }
    // The object observed is already gone, so ending the subscription must not reach into it.
    // Getting past this line without a crash is the whole test.
    left.reset();
    SUCCEED();
}

TEST_F(PreferencesTest, KeepsAValueThatCannotBeWrittenForThisRun) {
    // A file where the application's folder belongs makes every write fail, even for root.
    std::ofstream(fs::path(path_).parent_path()) << "in the way";
    // A failed write neither undoes the assignment nor keeps the theme from being applied.
    auto preferences = open();
    preferences->setTheme("dark");
    preferences->setSidebar(false);
    EXPECT_EQ(preferences->theme(), "dark");
    EXPECT_FALSE(preferences->sidebar());
    EXPECT_EQ(applied_, std::vector<std::string>{"dark"});
    // The file in the way was not replaced by a folder to make the write succeed.
    EXPECT_FALSE(fs::is_directory(fs::path(path_).parent_path()));
}

// What the toolkit reports for the scheme, or a description of what went wrong.
std::string darkAppearanceFailures(const std::string& path) {
    // Unlike gtk_init, this reports a missing display instead of ending the process.
    if (!gtk_init_check()) {
        return "the display could not be opened";
    }
    adw_init();
    AdwStyleManager* style = adw_style_manager_get_default();
    std::string failures;
    // Differences are gathered as text because this runs in the child process, where a failed
    // expectation would not reach the parent's test result. The steps share one style manager, so
    // each is checked right after its change.
    auto expect = [&](const char* step, AdwColorScheme scheme, bool dark) {
        if (adw_style_manager_get_color_scheme(style) != scheme ||
            adw_style_manager_get_dark(style) != dark) {
            failures += std::string(step) + ": scheme " +
                        std::to_string(adw_style_manager_get_color_scheme(style)) +
                        (adw_style_manager_get_dark(style) ? " dark\n" : " light\n");
        }
    };
    // Built from the path alone, without the recording callback, so themes reach the real style
    // manager.
    Preferences preferences(path);
    preferences.applyAppearance();
    expect("stored dark", ADW_COLOR_SCHEME_FORCE_DARK, true);
    preferences.setTheme("light");
    expect("light", ADW_COLOR_SCHEME_FORCE_LIGHT, false);
    preferences.setTheme("dark");
    expect("dark", ADW_COLOR_SCHEME_FORCE_DARK, true);
    // An unknown theme forces light, and coming straight after dark it must visibly change the
    // scheme.
    preferences.setTheme("sepia");
    expect("sepia", ADW_COLOR_SCHEME_FORCE_LIGHT, false);
    preferences.setTheme("system");
    // Only the scheme is compared here, since whether it turns out dark depends on the desktop's
    // own setting.
    if (adw_style_manager_get_color_scheme(style) != ADW_COLOR_SCHEME_DEFAULT) {
        failures += "system: scheme " + std::to_string(adw_style_manager_get_color_scheme(style)) + "\n";
    }
    return failures;
}

TEST_F(PreferencesTest, AStoredDarkAppearanceMakesTheApplicationDark) {
    // Either variable is enough to try; if a display is named but cannot be opened, the test fails
    // rather than being skipped.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        GTEST_SKIP() << "no display";
    }
    store("[Preferences]\nappearance=dark\n");
    // The toolkit runs in a child process that ends with _exit: GTK, fontconfig and the GL driver keep
    // allocations for the life of a process on purpose, and the leak check at a normal exit would report
    // them as this code's.
    EXPECT_EXIT(
        {
            std::string failures = darkAppearanceFailures(path_);
            std::fputs(failures.c_str(), stderr);
            std::fflush(stderr);
            _exit(failures.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace ostrel
